// The front end's colour-pair tests share this: a colour as a view paints it on its background,
// with the limit it must reach (kTextContrast for text, kGraphicContrast for marks and outlines),
// and the check that every pair reaches its limit with the margin of Contrast.h.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QList>
#include <QString>

#include "toolkit/Contrast.h"

namespace kivomar::testing {

struct ColourPair {
  QString what;
  QColor colour;
  QColor background;
  qreal least;
};

// Expects every pair to read: its contrast at least its limit plus the margin. `where` (the
// theme, the window) begins each failure's message.
inline void expectPairsRead(const QList<ColourPair>& pairs, const QString& where) {
  for (const ColourPair& pair : pairs) {
    EXPECT_GE(contrastRatio(pair.colour, pair.background), pair.least + kContrastMargin)
        << where.toStdString() << ": " << pair.what.toStdString() << " "
        << pair.colour.name(QColor::HexArgb).toStdString() << " on " << pair.background.name().toStdString();
  }
}

}  // namespace kivomar::testing
