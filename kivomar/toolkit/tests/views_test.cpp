// The themed view's drawing and hooks, the flow row as a widget, and the window zoom with its keys,
// wheel, stored values and badge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "testing/TestSeams.h"
#include "testing/QtPrinters.h"
#include "toolkit/FlowRow.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/UserDefaults.h"
#include "toolkit/WindowShape.h"
#include "toolkit/WindowZoom.h"

namespace kivomar {
namespace {

using testing::FakeTimers;
using testing::TestUserDefaults;

QImage render(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y); }

void wheel(QWidget* target, Qt::KeyboardModifiers modifiers, int dy, int dx = 0) {
  QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(dx, dy), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

bool key(QWidget* target, Qt::KeyboardModifiers modifiers, int code, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
  event.ignore();
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

// The shape the window system cuts a rounded window (the popup, the toast) to: no pixel of the
// corners, every pixel of the edges between them.
TEST(WindowShape, RoundedCornersAreCut) {
  const QRegion shape = roundedWindowShape(QSize(200, 60), 18);
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(199, 59)));
  EXPECT_FALSE(shape.contains(QPoint(2, 57)));
  EXPECT_TRUE(shape.contains(QPoint(100, 0)));
  EXPECT_TRUE(shape.contains(QPoint(0, 30)));
  EXPECT_TRUE(shape.contains(QPoint(199, 30)));
  EXPECT_TRUE(shape.contains(QPoint(100, 59)));
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 200, 60));
}

TEST(ThemedView, Drawing) {
  ThemedView view;
  view.resize(40, 20);
  EXPECT_EQ(view.radius(), 10);
  EXPECT_FALSE(view.fill() || view.border() || view.topBorder() || view.bottomBorder());
  // Nothing set: nothing drawn.
  EXPECT_EQ(qAlpha(at(render(view), 20, 10)), 0);

  view.setFill(QColor(0x10, 0x20, 0x30));
  view.setBottomBorder(QColor(Qt::red));
  view.setTopBorder(QColor(Qt::green));
  QImage image = render(view);
  EXPECT_EQ(at(image, 20, 10), qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(at(image, 20, 0), QColor(Qt::green).rgb());
  EXPECT_EQ(at(image, 20, 19), QColor(Qt::red).rgb());
  EXPECT_EQ(at(image, 20, 18), qRgb(0x10, 0x20, 0x30));
  // The fill is a plain rectangle: its corners stay filled under a rounded outline.
  view.setTopBorder(std::nullopt);
  view.setBorder(QColor(Qt::blue));
  image = render(view);
  EXPECT_EQ(at(image, 0, 0), qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(at(image, 20, 0), QColor(Qt::blue).rgb());
  EXPECT_EQ(at(image, 20, 19), QColor(Qt::blue).rgb());  // the outline goes over the bottom line

  // Only the outline, radius 0: a plain rectangle inset by half a pixel, nothing inside.
  ThemedView outline;
  outline.resize(10, 10);
  outline.setBorder(QColor(Qt::blue));
  outline.setRadius(0);
  image = render(outline);
  EXPECT_EQ(at(image, 0, 0), QColor(Qt::blue).rgb());
  EXPECT_EQ(at(image, 9, 9), QColor(Qt::blue).rgb());
  EXPECT_EQ(qAlpha(at(image, 5, 5)), 0);

  // One pixel high with both lines: the top line wins.
  ThemedView thin;
  thin.resize(10, 1);
  thin.setTopBorder(QColor(Qt::green));
  thin.setBottomBorder(QColor(Qt::red));
  EXPECT_EQ(at(render(thin), 5, 0), QColor(Qt::green).rgb());
}

TEST(ThemedView, ZoomAndKeyHooks) {
  QWidget parent;
  auto* view = new ThemedView(&parent);
  QList<qreal> steps;

  // Without a hook the wheel goes on to the parent.
  QWheelEvent plain(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  plain.accept();
  QApplication::sendEvent(view, &plain);
  EXPECT_FALSE(plain.isAccepted());

  view->onScrollZoom = [&](qreal step) { steps << step; };
  wheel(view, Qt::ControlModifier, 120);
  wheel(view, Qt::MetaModifier | Qt::ShiftModifier, -120);
  wheel(view, Qt::ControlModifier, 0, 120);  // horizontal only: consumed, no step
  wheel(view, Qt::NoModifier, 120);           // scrolls as usual
  EXPECT_EQ(steps, (QList<qreal>{0.1, -0.1}));

  auto pinch = [&](double value) {
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                              QPointF(), value, QPointF());
    event.ignore();
    QApplication::sendEvent(view, &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(pinch(0.02));
  EXPECT_TRUE(pinch(-0.02));
  EXPECT_TRUE(pinch(0.021));
  EXPECT_EQ(steps, (QList<qreal>{0.1, -0.1, 0.1}));
  view->onScrollZoom = nullptr;
  EXPECT_TRUE(pinch(0.5));  // never passed on

  // Keys: the hook first; false lets the key go on.
  QStringList offered;
  view->onKey = [&](QKeyEvent* e) {
    offered << e->text();
    return e->key() == Qt::Key_Escape;
  };
  EXPECT_TRUE(key(view, Qt::NoModifier, Qt::Key_Escape, "esc"));
  EXPECT_FALSE(key(view, Qt::NoModifier, Qt::Key_A, "a"));
  EXPECT_EQ(offered, (QStringList{"esc", "a"}));

  // A shortcut the hook takes: it is offered at the shortcut override (which Qt sends before a key
  // press), the override is accepted, and the key press is eaten before any widget sees it.
  offered.clear();
  view->onKey = [&](QKeyEvent* e) {
    offered << QStringLiteral("%1").arg(e->type());
    return true;
  };
  EXPECT_TRUE(key(view, Qt::ControlModifier, Qt::Key_W));
  EXPECT_EQ(offered, QStringList{QString::number(QEvent::ShortcutOverride)});
  // Declined at the override, the same key is offered again as a key press.
  offered.clear();
  view->onKey = [&](QKeyEvent* e) {
    offered << QStringLiteral("%1").arg(e->type());
    return e->type() == QEvent::KeyPress;
  };
  EXPECT_TRUE(key(view, Qt::ControlModifier, Qt::Key_W));
  EXPECT_EQ(offered, (QStringList{QString::number(QEvent::ShortcutOverride), QString::number(QEvent::KeyPress)}));
  // A plain key is no shortcut: not offered at override time.
  QKeyEvent letter(QEvent::ShortcutOverride, Qt::Key_B, Qt::NoModifier, "b");
  letter.ignore();
  QApplication::sendEvent(view, &letter);
  EXPECT_FALSE(letter.isAccepted());
}

// A widget with a fixed size hint.
class Box : public QWidget {
 public:
  Box(int w, int h, QWidget* parent) : QWidget(parent), hint(w, h) { new QWidget(this); }
  QSize sizeHint() const override { return hint; }
  QSize hint;
};

TEST(FlowRow, LaysItsChildrenOut) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new FlowRow;
  layout->addWidget(row);
  layout->addStretch();
  EXPECT_EQ(row->spacing(), 8);
  EXPECT_EQ(row->lineSpacing(), 8);
  EXPECT_EQ(row->rowHeight(), 0);
  EXPECT_EQ(row->sizeHint().height(), 0);

  auto* a = new Box(100, 20, row);
  auto* b = new Box(100, 30, row);
  auto* c = new Box(100, 20, row);
  auto* spacer = new QWidget(row);
  row->setGrow(spacer, 0, 0);
  window.resize(300, 200);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(a->geometry(), QRect(0, 5, 100, 20));
  EXPECT_EQ(b->geometry(), QRect(108, 0, 100, 30));
  EXPECT_EQ(c->geometry(), QRect(0, 38, 100, 20));
  EXPECT_EQ(spacer->geometry(), QRect(108, 48, 192, 0));  // the spacer takes the rest of line 2
  EXPECT_EQ(row->rowHeight(), 58);
  EXPECT_EQ(row->height(), 58);

  // A hidden child takes no room; the next pass runs by itself.
  b->hide();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();  // the window's layout follows the row's new height
  EXPECT_EQ(c->geometry(), QRect(108, 0, 100, 20));
  EXPECT_EQ(row->rowHeight(), 20);
  EXPECT_EQ(row->height(), 20);

  // A wider row: one line; a new size hint lays out again.
  window.resize(600, 200);
  QCoreApplication::processEvents();
  c->hint = QSize(150, 40);
  c->updateGeometry();
  QCoreApplication::processEvents();
  EXPECT_EQ(c->geometry(), QRect(108, 0, 150, 40));
  EXPECT_EQ(a->geometry(), QRect(0, 10, 100, 20));

  // Changing the spacing measures again at once.
  window.resize(200, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(c->geometry(), QRect(0, 28, 150, 40));
  EXPECT_EQ(row->rowHeight(), 68);  // 20 + 8 + 40
  row->setLineSpacing(2);
  EXPECT_EQ(row->rowHeight(), 62);
  EXPECT_EQ(row->sizeHint().height(), 62);
  EXPECT_EQ(row->heightAtWidth(1000), 40);

  // Grow entries: the widest item counts a grow item's min; removal drops the entry.
  auto* search = new SearchBox(row);
  search->show();
  row->setGrow(search, 200, 140);
  EXPECT_TRUE(row->hasGrow(search));
  EXPECT_EQ(row->widestItem(), 150);
  row->setGrow(search, 200, 180);
  EXPECT_EQ(row->widestItem(), 180);
  delete search;
  QCoreApplication::processEvents();
  EXPECT_EQ(row->widestItem(), 150);

  // Zoom scales the gaps: 100 + 8 + 150 fits in 260 (the empty spacer wraps to a line of its
  // own), 100 + 16 + 150 does not.
  EXPECT_EQ(row->heightAtWidth(260), 40 + 2 + 0);
  row->setZoom(2);
  EXPECT_EQ(row->heightAtWidth(260), 20 + 4 + 40);
}

class WindowZoomTest : public ::testing::Test {
 protected:
  WindowZoomTest() {
    window.resize(400, 300);
    button = PillButton::make(QStringLiteral("好"), std::nullopt, {}, &window);
    field = new QWidget(&window);
  }
  void store(double value) { userDefaults().setValue("zoom:idea", value); }

  FakeTimers timers;
  TestUserDefaults defaults;
  QWidget window;
  PillButton* button;
  QWidget* field;
};

TEST_F(WindowZoomTest, OpensAtTheStoredZoom) {
  struct Case {
    std::optional<double> stored;
    double zoom;
  } cases[] = {{std::nullopt, 1.0}, {0.65, 0.7}, {2.5, 2.0}, {1.25, 1.3}, {-3, 1.0}};
  for (const Case& c : cases) {
    userDefaults().remove("zoom:idea");
    if (c.stored) store(*c.stored);
    WindowZoom zoom(&window, "idea");
    EXPECT_EQ(zoom.key(), "zoom:idea");
    EXPECT_DOUBLE_EQ(zoom.zoom(), c.zoom);
    EXPECT_DOUBLE_EQ(button->zoom(), c.zoom);  // handed to the window's controls at once
    EXPECT_FALSE(zoom.badge()->isVisible());
  }
  userDefaults().setValue("zoom:idea", "not a number");
  EXPECT_DOUBLE_EQ(WindowZoom(&window, "idea").zoom(), 1.0);
}

TEST_F(WindowZoomTest, KeysAndWheel) {
  WindowZoom zoom(&window, "idea");
  QList<double> applied;
  zoom.setOnZoom([&](double z) { applied << z; });
  window.show();

  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_Equal));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.1);
  EXPECT_DOUBLE_EQ(userDefaults().value("zoom:idea").toDouble(), 1.1);
  EXPECT_DOUBLE_EQ(button->zoom(), 1.1);
  EXPECT_TRUE(zoom.badge()->isVisible());
  EXPECT_EQ(zoom.badge()->text(), "  110%  ");
  EXPECT_EQ(applied, (QList<double>{1.0, 1.1}));
  EXPECT_EQ(zoom.px(10), 11);
  EXPECT_EQ(zoom.font(QFont(), 20).pixelSize(), 22);

  EXPECT_TRUE(key(field, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.2);
  EXPECT_FALSE(key(field, Qt::ControlModifier | Qt::AltModifier, Qt::Key_Equal));
  EXPECT_FALSE(key(field, Qt::ControlModifier, Qt::Key_A));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.2);
  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_Minus));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.1);

  // The shortcut override of a zoom key is taken, so no shortcut of the window can run.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Minus, Qt::ControlModifier);
  override.ignore();
  QApplication::sendEvent(field, &override);
  EXPECT_TRUE(override.isAccepted());
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.1);

  wheel(field, Qt::ControlModifier, 120);
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.2);
  wheel(field, Qt::MetaModifier, -120);
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.1);
  wheel(field, Qt::ControlModifier | Qt::ShiftModifier, 120);
  wheel(field, Qt::ControlModifier | Qt::MetaModifier, 120);
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.1);

  // A control added later takes the zoom when it is first shown.
  PillButton* late = PillButton::make(QStringLiteral("新"), std::nullopt, {}, &window);
  EXPECT_DOUBLE_EQ(late->zoom(), 1.0);
  late->show();
  EXPECT_DOUBLE_EQ(late->zoom(), 1.1);
  // So do controls built and shown in a row outside the window, the row then put into it.
  auto* row = new FlowRow;
  PillButton* inRow = PillButton::make(QStringLiteral("↑"), std::nullopt, {}, row);
  inRow->show();
  EXPECT_DOUBLE_EQ(inRow->zoom(), 1.0);
  row->setParent(&window);
  EXPECT_DOUBLE_EQ(row->zoom(), 1.1);
  EXPECT_DOUBLE_EQ(inRow->zoom(), 1.1);

  // Ctrl+0 resets and shows the badge.
  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_0));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.0);
  EXPECT_DOUBLE_EQ(userDefaults().value("zoom:idea").toDouble(), 1.0);
  EXPECT_EQ(zoom.badge()->text(), "  100%  ");
}

TEST_F(WindowZoomTest, LimitsAndOtherWindows) {
  store(0.7);
  WindowZoom zoom(&window, "idea");
  window.show();
  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_Minus));  // consumed, nothing changes
  EXPECT_DOUBLE_EQ(zoom.zoom(), 0.7);
  EXPECT_FALSE(zoom.badge()->isVisible());
  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_0));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.0);
  timers.advance(2000);
  EXPECT_FALSE(zoom.badge()->isVisible());
  EXPECT_TRUE(key(field, Qt::ControlModifier, Qt::Key_0));  // at 1.0: consumed, no badge
  EXPECT_FALSE(zoom.badge()->isVisible());
  wheel(field, Qt::ControlModifier, 0);  // consumed, nothing
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.0);

  // Keys of another window do not reach this one.
  QWidget other;
  auto* inOther = new QWidget(&other);
  EXPECT_FALSE(key(inOther, Qt::ControlModifier, Qt::Key_Equal));
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.0);

  store(2.0);
  WindowZoom top(&other, "idea");
  EXPECT_TRUE(key(inOther, Qt::ControlModifier, Qt::Key_Equal));
  EXPECT_DOUBLE_EQ(top.zoom(), 2.0);
  EXPECT_FALSE(top.badge()->isVisible());
}

TEST_F(WindowZoomTest, BadgeShowsOnceAndHidesAfterTheLastStep) {
  WindowZoom zoom(&window, "settings");
  window.show();
  for (int i = 0; i < 3; ++i) {
    key(field, Qt::ControlModifier, Qt::Key_Equal);
    timers.advance(300);
  }
  EXPECT_EQ(zoom.badge()->text(), "  130%  ");
  EXPECT_TRUE(zoom.badge()->isVisible());
  // In the bottom-right corner, 16 in from the right and the bottom edges.
  const QRect badge = zoom.badge()->geometry();
  EXPECT_EQ(badge.right() + 1, 400 - 16);
  EXPECT_EQ(badge.bottom() + 1, 300 - 16);
  timers.advance(599);  // 0.9 s after the last step the fade begins, and takes 0.2 s
  EXPECT_TRUE(zoom.badge()->isVisible());
  timers.advance(200);
  EXPECT_TRUE(zoom.badge()->isVisible());
  timers.advance(1);
  EXPECT_FALSE(zoom.badge()->isVisible());
  EXPECT_DOUBLE_EQ(userDefaults().value("zoom:settings").toDouble(), 1.3);

  // Resizing the window while the badge shows keeps it in its corner.
  key(field, Qt::ControlModifier, Qt::Key_Equal);
  window.resize(500, 350);
  EXPECT_EQ(zoom.badge()->geometry().right() + 1, 500 - 16);
  EXPECT_EQ(zoom.badge()->geometry().bottom() + 1, 350 - 16);
}

TEST(WindowZoom, DoesNothingOnceTheWindowIsGone) {
  FakeTimers timers;
  TestUserDefaults defaults;
  auto* window = new QWidget;
  WindowZoom zoom(window, "idea");
  window->show();
  key(window, Qt::ControlModifier, Qt::Key_Equal);
  delete window;  // the badge goes with it while its hiding is pending
  timers.advance(2000);
  zoom.applyZoom();
  zoom.showZoomBadge();
  zoom.commit(1.5);
  EXPECT_DOUBLE_EQ(zoom.zoom(), 1.5);
}

}  // namespace
}  // namespace kivomar
