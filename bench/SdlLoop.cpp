// The least a window that follows the pointer at 100 Hz costs: an SDL window of the
// built-in pair's size that takes every event and, every 10 ms, presents the band of
// rows a 100-pixel-high brush at the pointer covers (what the program presents while
// the pointer sweeps), drawing nothing. Sweeping over the program is held against this.
// On SDL's Wayland driver (SDL_VIDEODRIVER=wayland) it does what the program does there:
// a renderer's streaming texture in device pixels, the band's rows sent and the whole
// texture presented.
//   sdl_loop [WIDTH HEIGHT]   (points; ends on SDL_QUIT: the close box or SIGTERM)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Fail()
{
    std::fprintf(stderr, "sdl_loop: %s\n", SDL_GetError());
    return 1;
}

// Every 10 ms calls Present with the pointer's row, until SDL_QUIT.
template <typename F> void Loop(int Scale, F Present)
{
    Uint64 next = SDL_GetTicks64();
    int pointerY = 0;
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(next > now ? next - now : 0)) != 0) {
            do {
                running = running && event.type != SDL_QUIT;
                if (event.type == SDL_MOUSEMOTION)
                    pointerY = event.motion.y * Scale;
            } while (SDL_PollEvent(&event) != 0);
        }
        if (SDL_GetTicks64() >= next) {
            Present(pointerY);
            next += 10;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc == 3 ? std::atoi(argv[1]) : 510, height = argc == 3 ? std::atoi(argv[2]) : 285;
    // The window surface as the program has it: X's shared memory, not a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
        return Fail();
    const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    SDL_Window* window = SDL_CreateWindow("sdl_loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          wayland ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    if (window == nullptr)
        return Fail();
    if (wayland) {
        // As the program does: without bounds SDL gives the compositor no fixed size, and
        // a tiling one would stretch the window over its tile.
        SDL_SetWindowMinimumSize(window, width, height);
        SDL_SetWindowMaximumSize(window, width, height);
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        int w = 0, h = 0;
        if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
            return Fail();
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture == nullptr)
            return Fail();
        const int scale = w / width, band = 100 * scale;
        std::vector<Uint32> pixels(size_t(w) * size_t(h), 0xFF5A8CC8u);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        Loop(scale, [&](int pointerY) {
            const int top = SDL_clamp(pointerY - band / 2, 0, h - 1);
            const SDL_Rect rows{0, top, w, SDL_min(band, h - top)};
            SDL_UpdateTexture(texture, &rows, pixels.data() + size_t(top) * size_t(w), w * 4);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        });
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
    } else {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr)
            return Fail();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 90, 140, 200));
        Loop(1, [&](int pointerY) {
            const int top = SDL_clamp(pointerY - 50, 0, height - 1);
            const SDL_Rect band{0, top, width, SDL_min(100, height - top)};
            SDL_UpdateWindowSurfaceRects(window, &band, 1);
        });
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
