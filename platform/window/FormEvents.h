// SDL's events as calls on a form.
#pragma once

#include "platform/window/Forms.h"

#include <SDL.h>

// Turns one SDL event into the call on Form that it stands for.
void TranslateEvent(const SDL_Event& Event, TForm& Form);
