// The least a window that follows the pointer at 100 Hz costs: an SDL window of the
// built-in pair's size that takes every event and, every 10 ms, presents the band of
// rows a 100-pixel-high brush at the pointer covers (what the program presents while
// the pointer sweeps), drawing nothing. Sweeping over the program is held against this.
//   sdl_loop [WIDTH HEIGHT]   (ends on SDL_QUIT: the close box or SIGTERM)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int width = argc == 3 ? std::atoi(argv[1]) : 510, height = argc == 3 ? std::atoi(argv[2]) : 285;
    // The window surface as the program has it: X's shared memory, not a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "sdl_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        std::fprintf(stderr, "sdl_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 90, 140, 200));
    Uint64 next = SDL_GetTicks64();
    int pointerY = height / 2;
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(next > now ? next - now : 0)) != 0) {
            do {
                running = running && event.type != SDL_QUIT;
                if (event.type == SDL_MOUSEMOTION)
                    pointerY = event.motion.y;
            } while (SDL_PollEvent(&event) != 0);
        }
        if (SDL_GetTicks64() >= next) {
            const int top = SDL_clamp(pointerY - 50, 0, height - 1);
            const SDL_Rect band{0, top, width, SDL_min(100, height - top)};
            SDL_UpdateWindowSurfaceRects(window, &band, 1);
            next += 10;
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
