#include "shell/OnboardingSnapshots.h"

#include "onboarding/OnboardingRules.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"

namespace kivomar::onboarding {

void addSnapshotKinds(QMap<QString, SnapshotKind>& kinds) {
  kinds.insert(QStringLiteral("wizard"), SnapshotKind{{}, [](const QString& arg, const QJsonObject&) -> QWidget* {
                 WizardWindowController& wizard = WizardWindowController::shared();
                 wizard.show();
                 wizard.openStep(stepFromArgument(arg, static_cast<int>(wizard.cards().size())));
                 return wizard.window();
               }});
  kinds.insert(QStringLiteral("welcome"), SnapshotKind{{}, [](const QString&, const QJsonObject&) -> QWidget* {
                 WelcomeWindowController& guide = WelcomeWindowController::shared();
                 guide.show();
                 return guide.window();
               }});
}

}  // namespace kivomar::onboarding
