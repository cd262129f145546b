#include "platform/window/FormCanvas.h"

#include "platform/window/FormWindow.h"

#include <algorithm>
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

// Draws through SDL's renderer into a streaming texture of the window's device pixels
// (SDL's Wayland driver, which has no window surface of its own). The texture keeps
// what the window shows: only modified rows are sent to it, and each present copies it
// whole, one texel to one device pixel.
class TRendererCanvas : public TWindowCanvas {
public:
    explicit TRendererCanvas(SDL_Renderer* Renderer)
        : FRenderer(Renderer)
    {
    }
    ~TRendererCanvas() override
    {
        if (FTexture)
            SDL_DestroyTexture(FTexture);
    }
    TRendererCanvas(const TRendererCanvas&) = delete;
    TRendererCanvas& operator=(const TRendererCanvas&) = delete;

    void Invalidate() override { FRepaintPending = true; }

    void FillRect(const TRect& Rect) override
    {
        Texture();
        const SDL_Rect r = Clip(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
        if (r.w > 0 && r.h > 0) {
            const Uint32 colour = 0xFF000000u | Uint32(GetRValue(Brush.Color)) << 16 |
                                  Uint32(GetGValue(Brush.Color)) << 8 | Uint32(GetBValue(Brush.Color));
            Fill(r, colour);
        }
        Present();
    }

    void Ellipse(const TRect&) override
    {
        throw EInvalidGraphicOperation("Ellipses are drawn on bitmaps only, not on a window");
    }

    // As the surface canvas: the bitmap drawn last again sends only its modified rows,
    // and nothing at all when none were; a repaint request or a new texture (the
    // window's pixel size changed) sends it whole.
    void Draw(int X, int Y, TBitmap* Source) override
    {
        if (Source == nullptr || Source->Empty())
            return;
        const bool fresh = Texture();
        int top = 0, bottom = Source->Height();
        const bool whole = FRepaintPending || fresh || Source != FLastSource || X != 0 || Y != 0;
        if (!whole && !Source->ModifiedRows(&top, &bottom))
            return;
        TBitmap wide;
        const TBitmap* from = Source;
        if (Source->PixelFormat() != pf32bit) {
            wide.Assign(Source);
            wide.SetPixelFormat(pf32bit);
            from = &wide;
        }
        // Clipped to the texture; the source's rows and columns that fall outside are skipped.
        const int left = Max(0, -X);
        top = Max(top, -Y);
        const SDL_Rect rows = Clip(X + left, Y + top, from->Width() - left, bottom - top);
        if (rows.w > 0 && rows.h > 0 &&
            SDL_UpdateTexture(FTexture, &rows, from->ScanLine(top) + size_t(left) * 4, from->Stride()) != 0)
            RaiseSDL("SDL_UpdateTexture");
        Present();
        Source->ClearModified();
        FLastSource = Source;
        FRepaintPending = false;
    }

private:
    // Makes the texture the size of the window's device pixels, cleared to black, when
    // there is none of that size yet; true when it did.
    bool Texture()
    {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(FRenderer, &w, &h) != 0)
            RaiseSDL("SDL_GetRendererOutputSize");
        if (FTexture != nullptr && w == FWidth && h == FHeight)
            return false;
        // SDL's renderer takes a new window size from an event the loop has yet to
        // take: until then it would draw at the old size's place.
        if (SDL_RenderSetViewport(FRenderer, nullptr) != 0)
            RaiseSDL("SDL_RenderSetViewport");
        if (FTexture)
            SDL_DestroyTexture(FTexture);
        FTexture =
            SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Max(w, 1), Max(h, 1));
        if (FTexture == nullptr)
            RaiseSDL("SDL_CreateTexture");
        FWidth = Max(w, 1);
        FHeight = Max(h, 1);
        Fill({0, 0, FWidth, FHeight}, 0xFF000000u);
        return true;
    }

    SDL_Rect Clip(int X, int Y, int W, int H) const
    {
        const int left = Max(X, 0), top = Max(Y, 0);
        return {left, top, Min(X + W, FWidth) - left, Min(Y + H, FHeight) - top};
    }

    void Fill(const SDL_Rect& R, Uint32 Colour)
    {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(FTexture, &R, &pixels, &pitch) != 0)
            RaiseSDL("SDL_LockTexture");
        for (int y = 0; y < R.h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Byte*>(pixels) + size_t(y) * size_t(pitch));
            std::fill(row, row + R.w, Colour);
        }
        SDL_UnlockTexture(FTexture);
    }

    void Present()
    {
        if (SDL_RenderCopy(FRenderer, FTexture, nullptr, nullptr) != 0)
            RaiseSDL("SDL_RenderCopy");
        SDL_RenderPresent(FRenderer);
    }

    SDL_Renderer* FRenderer;
    SDL_Texture* FTexture = nullptr;
    int FWidth = 0, FHeight = 0;
    bool FRepaintPending = true;
    const TBitmap* FLastSource = nullptr;
};

} // namespace

std::unique_ptr<TWindowCanvas> NewWindowCanvas(SDL_Window* Window, SDL_Renderer* Renderer)
{
    if (Renderer != nullptr)
        return std::make_unique<TRendererCanvas>(Renderer);
    return std::make_unique<TSurfaceCanvas>(Window);
}
