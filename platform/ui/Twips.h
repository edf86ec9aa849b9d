#pragma once
// Lengths of the program's forms are in twips: 1440 per inch, 15 per pixel at
// 96 dpi. Qt works in device-independent pixels, which stay at 96 per logical
// inch, so the factor is constant.
class QWidget;

namespace ui {

constexpr int TwipsPerPixel = 15;
inline int TwipsPerPixelX() { return TwipsPerPixel; }
inline int TwipsPerPixelY() { return TwipsPerPixel; }

// Twips to whole pixels, rounded to the nearest.
int PixelsFromTwips(double twips);
inline double TwipsFromPixels(int px) { return static_cast<double>(px) * TwipsPerPixel; }

// The usual window members of any control, in twips relative to its parent
// (for a top-level window: the frame on the screen).
double Left(const QWidget& w);
double Top(const QWidget& w);
double Width(const QWidget& w);
double Height(const QWidget& w);
void Move(QWidget& w, double left, double top, double width, double height);
// 0 brings the control in front of its siblings, 1 sends it behind them.
void ZOrder(QWidget& w, int position = 0);
// Repaints at once.
void Refresh(QWidget& w);

}  // namespace ui
