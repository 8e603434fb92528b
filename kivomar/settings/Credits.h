// The credits of the about page, made from what this build really ships: the "Sources" section
// of the resources' attribution file (dictionaries/ATTRIBUTION.txt: one block per source, its name
// on a line of its own and indented "Version:", "Licence:", "Taken:" … lines) and the component
// table of THIRD-PARTY-NOTICES.txt (component, what it is used for, licence, in columns).
//
// A source or component the page knows is described in Chinese with links to its project pages;
// one it does not know is still listed, with its name, the licence the file gives and the
// addresses the file names. A source the build was made without ("NOT AVAILABLE TO THIS BUILD")
// is left out. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

namespace kivomar::settings {

struct CreditLink {
  QString title;
  QString url;
  bool operator==(const CreditLink&) const = default;
};

struct CreditEntry {
  QString text;
  QList<CreditLink> links;
  bool operator==(const CreditEntry&) const = default;
};

// One source block of the attribution file.
struct AttributionSource {
  QString name;
  QString version;
  QString licence;
  QStringList urls;  // every http(s) address in the block, in order
};
QList<AttributionSource> attributionSources(const QString& attribution);

// One row of the notices' component table.
struct NoticeComponent {
  QString name;
  QString usedFor;
  QString licence;
};
QList<NoticeComponent> noticeComponents(const QString& notices);

// A licence as the files write it, made short for a credit line: parenthesised references to the
// full text ("(full text below)", "(see …)") and parenthesised addresses (nested parentheses
// whole, so none is left open), trailing addresses and the final full stop removed.
QString shortLicence(const QString& licence);

// The credit entries, data first, then programs. `attribution` or `notices` empty: that file could
// not be read, and an entry says which one is missing.
QList<CreditEntry> creditEntries(const QString& attribution, const QString& notices);

// The introduction above the credits.
QString creditsIntroduction();

}  // namespace kivomar::settings
