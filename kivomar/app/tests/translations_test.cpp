// Qt's own texts in Traditional Chinese (qt6-translations-l10n): the file dialogs, message boxes
// and text-field menus of Qt read them once the application loads the translation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPushButton>

#include "app/QtTranslations.h"

namespace kivomar {
namespace {

TEST(QtTranslations, QtsOwnDialogsSpeakTraditionalChinese) {
  ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Save As"), "Save As");
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  // The file dialog's list names a folder's type in Chinese, as the file system model shows it.
  QFileSystemModel model;
  EXPECT_EQ(model.iconProvider()->type(QFileInfo(QDir::tempPath())), QStringLiteral("資料夾"));
  // A button of Qt's own: "取消" for Cancel.
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

}  // namespace
}  // namespace kivomar
