// `drawnTexts`: the texts a widget draws, as it draws them (cut with an ellipsis where its style
// cut them), for tests of text that must stand whole; `drawnFonts`: the fonts it draws them in.
// The widget is rendered onto a paint device whose engine keeps every line of text and draws
// nothing. Header only; main thread.
#pragma once

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSize>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace kivomar::testing {

class TextRecordingDevice final : public QPaintDevice {
 public:
  explicit TextRecordingDevice(QSize size) : size_(size), engine_(this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList texts;
  QList<QFont> fonts;  // the font of each text

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(TextRecordingDevice* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // The shapes draw nothing (each of Qt's defaults would call the other).
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      owner_->texts << item.text();
      owner_->fonts << item.font();
    }
    Type type() const override { return User; }

   private:
    TextRecordingDevice* owner_;
  };

  QSize size_;
  mutable Engine engine_;
};

// The lines of text `widget` draws (its children included), in drawing order.
inline QStringList drawnTexts(QWidget* widget) {
  TextRecordingDevice device(widget->size());
  widget->render(&device);
  return device.texts;
}

// The fonts of the lines of text `widget` draws, in drawing order (as `drawnTexts`).
inline QList<QFont> drawnFonts(QWidget* widget) {
  TextRecordingDevice device(widget->size());
  widget->render(&device);
  return device.fonts;
}

}  // namespace kivomar::testing
