// The scaling filters: nearest, smooth, and the sharp pixels of "sharp" and "crt" (on the GPU
// through a whole-multiple copy, on the CPU for the software renderer), and the CRT lines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "enhanced/presenter.h"
#include "enhanced/presenter_internal.h"

namespace kn {

// Port: "sharp" and "crt" call for a pixel-art scale mode, which the SDL we build on does not
// have; a nearest copy to a whole multiple, then a linear draw, gives the nearest picture at
// whole scales and at most one blended pixel per edge otherwise.
FilterScale present_filter_scale(Filter filter) {
    switch (filter) {
    case Filter::Nearest: return {SDL_SCALEMODE_NEAREST, false};
    case Filter::Smooth: return {SDL_SCALEMODE_LINEAR, false};
    default: return {SDL_SCALEMODE_NEAREST, true};
    }
}

bool SharpScaler::prepare(SDL_Renderer* renderer, SDL_Texture* source, double scale_x, double scale_y) {
    float fw = 0, fh = 0;
    if (!source || !SDL_GetTextureSize(source, &fw, &fh)) return false;
    const int sw = static_cast<int>(fw), sh = static_cast<int>(fh);
    int limit = static_cast<int>(
        SDL_GetNumberProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0));
    if (limit <= 0) limit = 16384;
    kx = std::max(1, std::min(static_cast<int>(std::ceil(scale_x - 1e-9)), limit / std::max(sw, 1)));
    ky = std::max(1, std::min(static_cast<int>(std::ceil(scale_y - 1e-9)), limit / std::max(sh, 1)));
    const int w = sw * kx, h = sh * ky;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(source, &blend);
    // An opaque copy needs no alpha: without it the copy has the window's own pixel format, and
    // the software renderer scales it straight into the window instead of through a converted
    // copy of its own.
    const SDL_PixelFormat format = blend == SDL_BLENDMODE_NONE ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_ARGB8888;
    if (!texture || width != w || height != h || texture->format != format) {
        if (texture) SDL_DestroyTexture(texture);
        width = height = 0;
        texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!texture) return false;
        width = w;
        height = h;
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    }
    SDL_SetTextureBlendMode(texture, blend);
    SDL_Texture* before = SDL_GetRenderTarget(renderer);
    if (!SDL_SetRenderTarget(renderer, texture)) return false;
    SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;
    SDL_GetTextureScaleMode(source, &mode);
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(source, SDL_SCALEMODE_NEAREST);
    const SDL_FRect all{0, 0, static_cast<float>(w), static_cast<float>(h)};
    const bool drawn = SDL_RenderTexture(renderer, source, nullptr, &all);
    SDL_SetTextureBlendMode(source, blend);
    SDL_SetTextureScaleMode(source, mode);
    SDL_SetRenderTarget(renderer, before);
    return drawn;
}

void SharpScaler::draw(SDL_Renderer* renderer, const SDL_FRect& src, const SDL_FRect& dst) const {
    const SDL_FRect scaled{src.x * kx, src.y * ky, src.w * kx, src.h * ky};
    SDL_RenderTexture(renderer, texture, &scaled, &dst);
}

void SharpScaler::release() {
    if (texture) SDL_DestroyTexture(texture);
    *this = SharpScaler{};
}

namespace {

// One axis of the sharp scaling: n source texels copied k = ceil(d / n) times each, m = n * k
// in all, sampled linearly at the centres of d outputs (clamped at the ends): output i takes
// texels a and b, b with weight w of 256.
void sharp_axis(int n, int d, std::vector<uint16_t>& a, std::vector<uint16_t>& b, std::vector<uint16_t>& w) {
    const int k = std::max(1, static_cast<int>(std::ceil(static_cast<double>(d) / n - 1e-9)));
    const int m = n * k;
    a.resize(static_cast<size_t>(d));
    b.resize(static_cast<size_t>(d));
    w.resize(static_cast<size_t>(d));
    for (int i = 0; i < d; ++i) {
        const double pos = std::clamp((i + 0.5) * m / d - 0.5, 0.0, static_cast<double>(m - 1));
        const int i0 = static_cast<int>(pos);
        const int i1 = std::min(i0 + 1, m - 1);
        a[static_cast<size_t>(i)] = static_cast<uint16_t>(i0 / k);
        b[static_cast<size_t>(i)] = static_cast<uint16_t>(i1 / k);
        w[static_cast<size_t>(i)] =
            i0 / k == i1 / k ? 0 : static_cast<uint16_t>(std::lround((pos - i0) * 256.0));
    }
}

// p and q mixed, q with weight w of 256: every channel, or the colours with alpha opaque.
template <bool Translucent>
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    if constexpr (Translucent) {
        const uint32_t ag = (((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w + 0x800080u) & 0xFF00FF00u;
        return ag | rb;
    } else {
        const uint32_t g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
        return 0xFF000000u | rb | g;
    }
}

template <bool Translucent>
void sharp_cpu(const uint32_t* src, int sw, uint32_t* out, int pitch, int dw, int dh, SharpCpuScratch& scratch) {
    constexpr uint32_t OPAQUE = Translucent ? 0u : 0xFF000000u;
    scratch.row_of[0] = scratch.row_of[1] = -1;
    // Output rows take source rows in order, each with at most the next one: an even and an odd
    // row scaled across are all that is needed at a time.
    auto across = [&](int r) {
        uint32_t* row = &scratch.rows[static_cast<size_t>(r & 1) * dw];
        if (scratch.row_of[r & 1] == r) return row;
        scratch.row_of[r & 1] = r;
        const uint32_t* in = src + static_cast<size_t>(r) * sw;
        for (int x = 0; x < dw; ++x) {
            const uint32_t w = scratch.column_w[static_cast<size_t>(x)];
            const uint32_t p = in[scratch.column_a[static_cast<size_t>(x)]];
            row[x] = w == 0 ? OPAQUE | p : mix<Translucent>(p, in[scratch.column_b[static_cast<size_t>(x)]], w);
        }
        return row;
    };
    for (int y = 0; y < dh; ++y) {
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        const uint32_t* upper = across(scratch.row_a[static_cast<size_t>(y)]);
        const uint32_t w = scratch.row_w[static_cast<size_t>(y)];
        if (w == 0) {
            std::copy(upper, upper + dw, row);
            continue;
        }
        const uint32_t* lower = across(scratch.row_b[static_cast<size_t>(y)]);
        for (int x = 0; x < dw; ++x) row[x] = mix<Translucent>(upper[x], lower[x], w);
    }
}

}  // namespace

void present_sharp_cpu(const uint32_t* src, int sw, int sh, uint32_t* out, int pitch, int dw, int dh,
                       SharpCpuScratch& scratch, bool translucent) {
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
    if (scratch.sizes[0] != sw || scratch.sizes[1] != sh || scratch.sizes[2] != dw || scratch.sizes[3] != dh) {
        sharp_axis(sw, dw, scratch.column_a, scratch.column_b, scratch.column_w);
        sharp_axis(sh, dh, scratch.row_a, scratch.row_b, scratch.row_w);
        scratch.rows.resize(static_cast<size_t>(2) * dw);
        scratch.sizes[0] = sw;
        scratch.sizes[1] = sh;
        scratch.sizes[2] = dw;
        scratch.sizes[3] = dh;
    }
    if (translucent)
        sharp_cpu<true>(src, sw, out, pitch, dw, dh, scratch);
    else
        sharp_cpu<false>(src, sw, out, pitch, dw, dh, scratch);
}

void present_draw_scaled(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& src, const SDL_FRect& dst,
                         const FilterScale& filter, SharpScaler& scaler) {
    if (!texture || src.w <= 0 || src.h <= 0) return;
    if (filter.sharp && scaler.prepare(renderer, texture, dst.w / src.w, dst.h / src.h)) {
        scaler.draw(renderer, src, dst);
        return;
    }
    SDL_RenderTexture(renderer, texture, &src, &dst);
}

// Draws a picture into `dst` through the filter, a translucent one blended. The software
// renderer scales sharp pixels on the CPU into a streaming texture of the destination's size,
// copied unscaled; other renderers (and a texture that cannot be made) scale through the textures.
void present_draw_picture(PresenterState& s, SDL_Renderer* renderer, SDL_Texture* texture, const uint32_t* pixels,
                          int width, int height, const SDL_FRect& dst, const FilterScale& filter, SharpScaler& scaler,
                          bool translucent) {
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    const char* name = SDL_GetRendererName(renderer);
    const bool software = name && std::strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
    if (filter.sharp && software && dw == dst.w && dh == dst.h && dw >= 1 && dh >= 1) {
        const SDL_PixelFormat format = translucent ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
        SDL_Texture*& t = s.sharp_texture;
        if (t && (t->w != dw || t->h != dh || t->format != format)) {
            SDL_DestroyTexture(t);
            t = nullptr;
        }
        if (!t) {
            s.sharp_source.clear();
            t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, dw, dh);
            if (t) SDL_SetTextureBlendMode(t, translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        }
        // The same picture presented again (the view moving under an unchanged overlay, an
        // overlay note) is in the texture already.
        const size_t count = static_cast<size_t>(width) * height;
        if (t && s.sharp_source_w == width && s.sharp_source.size() == count &&
            std::equal(pixels, pixels + count, s.sharp_source.begin())) {
            SDL_RenderTexture(renderer, t, nullptr, &dst);
            return;
        }
        void* locked = nullptr;
        int pitch = 0;
        if (t && SDL_LockTexture(t, nullptr, &locked, &pitch)) {
            present_sharp_cpu(pixels, width, height, static_cast<uint32_t*>(locked), pitch / 4, dw, dh, s.sharp_scratch,
                              translucent);
            SDL_UnlockTexture(t);
            s.sharp_source.assign(pixels, pixels + count);
            s.sharp_source_w = width;
            SDL_RenderTexture(renderer, t, nullptr, &dst);
            return;
        }
        s.sharp_source.clear();
    }
    const SDL_FRect src{0, 0, static_cast<float>(width), static_cast<float>(height)};
    present_draw_scaled(renderer, texture, src, dst, filter, scaler);
}

void present_crt_lines(SDL_Renderer* renderer, double x, double y, double width, double row_height, int rows) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 96);
    for (int r = 0; r < rows; ++r) {
        const SDL_FRect line{static_cast<float>(x), static_cast<float>(y + (r + 0.6) * row_height),
                             static_cast<float>(width), static_cast<float>(0.4 * row_height)};
        SDL_RenderFillRect(renderer, &line);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

}  // namespace kn
