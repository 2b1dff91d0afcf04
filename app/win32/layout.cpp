/*
 * Converts between designed 96-dpi pixels and screen pixels, rounding lengths and truncating
 * positions back to designed pixels.
 */
#include "app/win32/layout.h"

#include "app/win32/windows_api.h"

namespace kestravuna::app::win32 {

namespace {

// The designed pixel that holds the scaled pixel `scaled`.
int Unscaled(int scaled, int dpi) { return scaled * kDesignDpi / dpi; }

}  // namespace

// MulDiv rounds to the nearest pixel: Scaled(10, 144) gives 15.
int Scaled(int designed, int dpi) { return MulDiv(designed, dpi, kDesignDpi); }

Rect Scaled(const Rect& designed, int dpi) {
  const int left = Scaled(designed.left, dpi);
  const int top = Scaled(designed.top, dpi);
  return {left, top, Scaled(designed.left + designed.width, dpi) - left,
          Scaled(designed.top + designed.height, dpi) - top};
}

// At 192 dpi, Scaled(1) is 2, so text is drawn one extra time.
int BoldOverstrikes(int dpi) { return Scaled(1, dpi) - 1; }

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Falls back to 96 when the device reports no positive value.
  return dpi > 0 ? dpi : kDesignDpi;
}

bool IsTitleStripHit(int x, int y, int clientWidth, int dpi) {
  // Negative pixels are refused here because integer division truncates toward zero and would map
  // -1 to 0.
  if (x < 0 || y < 0) return false;
  // The width is taken from the last pixel: a client 300 pixels wide at 144 dpi gives 299*96/144 =
  // 199, plus 1 = 200.
  return IsInTitleStrip(Unscaled(x, dpi), Unscaled(y, dpi), Unscaled(clientWidth - 1, dpi) + 1);
}

}  // namespace kestravuna::app::win32
