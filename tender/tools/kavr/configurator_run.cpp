/*
 * Leads the user from choosing a certificate file to restarting the environment. The path is
 * stored before the restart question, and the start follows only an end that succeeded, so the
 * order of the steps matters.
 */
#include "tender/tools/kavr/configurator_run.h"

#include <QMessageBox>
#include <QPushButton>

#include <string>

#include "tender/tools/kavr/restart_environment.h"
#include "tender/tools/kavr/select_dialog.h"
#include "tender/tools/kavr/soft_token_settings.h"
#include "tender/tools/kavr/terminate_environment.h"

namespace kavr {

namespace {

// "&Ja" is the default, Escape answers "&Nein".
bool askForRestart() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("KAVR DazaDuvo"),
                  QStringLiteral("Damit das ausgewählte Zertifikat erkannt wird,\n"
                                 "muss Varentek neu gestartet werden.\n\n"
                                 "Möchten Sie Varentek jetzt neu starten?"),
                  QMessageBox::NoButton);
  QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // With buttons of one's own the value returned by exec() has no fixed meaning, so the clicked
  // button itself is compared.
  return box.clickedButton() == yes;
}

}  // namespace

int runConfigurator(const ConfiguratorSteps& steps) {
  const SoftTokenSettings settings = SoftTokenSettings::installed();
  SelectDialog dialog(QString::fromStdString(settings.currentPath()),
                      QStringLiteral("Zertifikatsdateien (*.pfx *.p12)"));
  // Cancelling leaves the stored path as it was.
  if (dialog.exec() != QDialog::Accepted) return 0;
  // A failed write is not reported; the question follows all the same.
  (void)settings.setPath(dialog.fileName().toStdString());
  // "Nein" skips only the restart; the write attempted above is not undone.
  if (!askForRestart()) return 0;
  const int ended = steps.endEnvironment ? steps.endEnvironment() : terminateEnvironment();
  // A second environment beside the running one would not take the new certificate either.
  if (const std::string problem = terminationProblem(ended); !problem.empty()) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("KAVR DazaDuvo"),
                    QString::fromStdString(problem) +
                        QStringLiteral("\nVarentek wurde nicht neu gestartet."),
                    QMessageBox::Ok);
    box.exec();
    return 0;
  }
  // The result of the start is dropped, so a failed start changes neither the exit code nor what
  // the user sees from here.
  if (steps.startEnvironment) (void)steps.startEnvironment();
  else (void)restartEnvironment();
  return 0;
}

}  // namespace kavr
