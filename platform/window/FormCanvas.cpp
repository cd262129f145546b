#include "platform/window/FormCanvas.h"

#include "platform/window/FormWindow.h"

#include <cstring>

namespace {

// Draws into SDL's window surface, which is the X server's own pixels under X11.
class TSurfaceCanvas : public TWindowCanvas {
public:
    explicit TSurfaceCanvas(SDL_Window* Window)
        : FWindow(Window)
    {
    }

    void Invalidate() override { FRepaintPending = true; }

    void FillRect(const TRect& Rect) override
    {
        SDL_Surface* surface = Surface();
        const SDL_Rect r{Rect.Left, Rect.Top, Rect.Width(), Rect.Height()};
        const Uint32 colour = SDL_MapRGB(surface->format, Byte(GetRValue(Brush.Color)), Byte(GetGValue(Brush.Color)),
                                         Byte(GetBValue(Brush.Color)));
        if (SDL_FillRect(surface, &r, colour) != 0)
            RaiseSDL("SDL_FillRect");
        Update();
    }

    void Ellipse(const TRect&) override
    {
        throw EInvalidGraphicOperation("Ellipses are drawn on bitmaps only, not on a window");
    }

    // A pf32bit bitmap is blue, green, red, x in memory, which is what the window
    // surface holds on a 24-bit X visual: rows are copied as they are. Drawing the
    // bitmap drawn last again copies and presents only the rows modified since, and
    // nothing at all when none were; after a repaint request or a new surface the
    // whole bitmap is drawn.
    void Draw(int X, int Y, TBitmap* Source) override
    {
        if (Source == nullptr || Source->Empty())
            return;
        SDL_Surface* surface = Surface();
        int top = 0, bottom = Source->Height();
        const bool whole = FRepaintPending || Source != FLastSource || surface != FLastSurface ||
                           surface->w != FLastSurfaceW || surface->h != FLastSurfaceH || X != 0 || Y != 0;
        if (!whole && !Source->ModifiedRows(&top, &bottom))
            return;
        if (Source->PixelFormat() == pf32bit && surface->format->format == SDL_PIXELFORMAT_RGB888 && X == 0 && Y == 0) {
            CopyRows(surface, *Source, top, bottom);
            const SDL_Rect rows{0, top, Min(surface->w, Source->Width()), Min(bottom, surface->h) - top};
            if (rows.h > 0 && SDL_UpdateWindowSurfaceRects(FWindow, &rows, 1) != 0)
                RaiseSDL("SDL_UpdateWindowSurfaceRects");
        } else {
            Blit(surface, X, Y, *Source);
            Update();
        }
        Source->ClearModified();
        FLastSource = Source;
        FLastSurface = surface;
        FLastSurfaceW = surface->w;
        FLastSurfaceH = surface->h;
        FRepaintPending = false;
    }

private:
    SDL_Surface* Surface()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
        if (surface == nullptr)
            RaiseSDL("SDL_GetWindowSurface");
        return surface;
    }

    void Update()
    {
        if (SDL_UpdateWindowSurface(FWindow) != 0)
            RaiseSDL("SDL_UpdateWindowSurface");
    }

    static void CopyRows(SDL_Surface* surface, const TBitmap& source, int top, int bottom)
    {
        const int rows = Min(surface->h, bottom);
        const size_t bytes = size_t(Min(surface->w, source.Width())) * 4;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            RaiseSDL("SDL_LockSurface");
        auto* to = static_cast<Byte*>(surface->pixels);
        for (int y = top; y < rows; ++y)
            std::memcpy(to + size_t(y) * size_t(surface->pitch), source.ScanLine(y), bytes);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    }

    static void Blit(SDL_Surface* surface, int X, int Y, const TBitmap& source)
    {
        TBitmap wide;
        const TBitmap* from = &source;
        if (source.PixelFormat() == pf8bit) {
            wide.Assign(const_cast<TBitmap*>(&source));
            wide.SetPixelFormat(pf32bit);
            from = &wide;
        }
        const Uint32 format = from->PixelFormat() == pf32bit ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR24;
        SDL_Surface* view =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Byte*>(from->ScanLine(0)), from->Width(), from->Height(),
                                               8 * BytesPerPixel(from->PixelFormat()), from->Stride(), format);
        if (view == nullptr)
            RaiseSDL("SDL_CreateRGBSurfaceWithFormatFrom");
        SDL_Rect at{X, Y, from->Width(), from->Height()};
        const int rc = SDL_BlitSurface(view, nullptr, surface, &at);
        SDL_FreeSurface(view);
        if (rc != 0)
            RaiseSDL("SDL_BlitSurface");
    }

    SDL_Window* FWindow;
    bool FRepaintPending = true;
    const TBitmap* FLastSource = nullptr;
    const SDL_Surface* FLastSurface = nullptr;
    int FLastSurfaceW = 0, FLastSurfaceH = 0;
};

} // namespace

std::unique_ptr<TWindowCanvas> NewWindowCanvas(SDL_Window* Window)
{
    return std::make_unique<TSurfaceCanvas>(Window);
}
