// A web link of the about page: the title underlined in the link colour (cut with "…" where the
// link is narrower than it), the address as tool tip, a pointing-hand cursor. A click opens the address in the default browser, but only an address
// that parses and whose scheme is exactly "http" or "https"; any other does nothing. Main thread
// only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include "toolkit/Zoomable.h"

namespace kivomar::settings {

class LinkButton : public QAbstractButton, public Zoomable {
  Q_OBJECT
 public:
  explicit LinkButton(QWidget* parent = nullptr);
  static LinkButton* make(const QString& title, const QString& url, QWidget* parent = nullptr);

  const QString& url() const { return url_; }
  void setLinkColor(const QColor& color);

  // Opens `url` when it is an http or https address.
  void open();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void zoomChanged() override;

 private:
  QFont linkFont() const;

  QString url_;
  QColor color_{0x4F, 0x46, 0xE5};
};

// Whether a click on a link to `url` opens it: it parses and its scheme is "http" or "https".
bool isWebLink(const QString& url);

}  // namespace kivomar::settings
