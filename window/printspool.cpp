// The window's print spool: a folder of the user's own for the print files, and the lp
// commands reading them, watched for failures.
#include "printspool.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>


namespace {

// How much of a print command's error output is kept: its first line is all that is shown, and
// a command that writes without end must not fill the memory.
constexpr qsizetype PrintErrorKept = 4096;
// The longest error line a failure message shows in full.
constexpr qsizetype PrintErrorShown = 300;

// The folder that holds the print folder: the system's temporary folder when it is one (Qt
// gives an empty path when TMPDIR names a missing folder), /tmp otherwise.
QString PrintBaseFolder() {
  const QString temp = QDir::tempPath();
  return QFileInfo(temp).isDir() ? temp : QStringLiteral("/tmp");
}

// A print command as it runs and after it ended, until it is forgotten.
struct TPrintCommand : TCommandStarter {
  QProcess Process;
  QByteArray ErrorOutput;  // the start of the error output, up to PrintErrorKept bytes
  bool Ended = false;
  bool Reporting = false;  // its failure message is on screen

  // Starts the command in Process; its error output stays there for the failure message.
  bool Start(const std::string& program, const std::vector<std::string>& arguments) override {
    QStringList list;
    for (const std::string& argument : arguments)
      list << QFile::decodeName(QByteArray::fromStdString(argument));
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.start(QFile::decodeName(QByteArray::fromStdString(program)), list);
    // Only the start is awaited: exec either runs the program or fails at once.
    return Process.waitForStarted(-1);
  }

  void KeepErrorOutput() {
    const QByteArray read = Process.readAllStandardError();
    ErrorOutput += read.left(std::max<qsizetype>(0, PrintErrorKept - ErrorOutput.size()));
  }
};

// The print folder in the system's temporary folder, readable by the user alone, and the
// commands printing its files; failures are reported through the view.
class TQtPrintSpool final : public TPrintSpool {
 public:
  explicit TQtPrintSpool(TFormView& view) : view_(view) {}

  void Print(const TDiagramImage& diagram) override {
    if (!printDir_) {
      const QString base = PrintBaseFolder();
      auto dir = std::make_unique<QTemporaryDir>(base + "/curvana-print-XXXXXX");
      if (!dir->isValid())
        throw std::runtime_error("Cannot create a folder for the print file in " +
                                 base.toStdString() + ": " + dir->errorString().toStdString());
      printDir_ = std::move(dir);
    }
    // Each print gets a file of its own, so a print command still reading the previous
    // picture never sees it change under it.
    const std::string fileName =
        printDir_->filePath(QString("Diagram%1.bmp").arg(++printCount_)).toStdString();
    diagram.Picture().SaveToFile(fileName);
    printFileName_ = fileName;
    ForgetEndedPrintCommands();
    auto command = std::make_unique<TPrintCommand>();
    diagram.PrintDiagram(fileName, *command);
    WatchPrintCommand(*command);
    printCommands_.push_back(std::move(command));
  }

  std::string FileName() const override { return printFileName_; }

  int Running() const override {
    return static_cast<int>(std::count_if(
        printCommands_.begin(), printCommands_.end(),
        [](const std::unique_ptr<TPrintCommand>& command) { return !command->Ended; }));
  }

  void Delete(std::chrono::milliseconds grace) override {
    for (const auto& command : printCommands_)
      QObject::disconnect(&command->Process, nullptr, nullptr, nullptr);
    const QDeadlineTimer deadline(grace);
    for (const auto& command : printCommands_) {
      QProcess& process = command->Process;
      const auto remaining = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
      if (process.state() != QProcess::NotRunning && !process.waitForFinished(remaining)) {
        process.kill();
        process.waitForFinished(-1);
      }
      command->Ended = true;
    }
    ForgetEndedPrintCommands();
    if (!printDir_) return;
    printDir_->remove();
    printDir_.reset();
    printFileName_.clear();
  }

 private:
  // Watches a started print command: keeps the first line of its error output and reports a
  // failure when it ends.
  void WatchPrintCommand(TPrintCommand& command) {
    QProcess& process = command.Process;
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&command] { command.KeepErrorOutput(); });
    QObject::connect(&process, &QProcess::finished, &process,
                     [this, &command](int exitCode, QProcess::ExitStatus status) {
                       command.KeepErrorOutput();
                       command.Ended = true;
                       const bool crashed = status == QProcess::CrashExit;
                       if (!crashed && exitCode == 0) return;
                       // The message box may run events: the command stays while it is shown.
                       command.Reporting = true;
                       view_.ShowMessage(PrintFailureText(command.ErrorOutput.toStdString(),
                                                          crashed, exitCode));
                       command.Reporting = false;
                     });
  }

  // Drops the print commands that have ended and are not being reported.
  void ForgetEndedPrintCommands() {
    std::erase_if(printCommands_, [](const std::unique_ptr<TPrintCommand>& command) {
      return command->Ended && !command->Reporting;
    });
  }

  TFormView& view_;
  std::unique_ptr<QTemporaryDir> printDir_;
  std::string printFileName_;
  int printCount_ = 0;
  std::vector<std::unique_ptr<TPrintCommand>> printCommands_;
};

}  // namespace

std::string PrintFailureText(const std::string& errorOutput, bool crashed, int exitStatus) {
  QString line;
  for (const QByteArray& raw : QByteArray::fromStdString(errorOutput).split('\n')) {
    line = QString::fromLocal8Bit(raw).trimmed();
    if (!line.isEmpty()) break;
  }
  if (line.size() > PrintErrorShown) {
    qsizetype cut = PrintErrorShown;
    if (line.at(cut - 1).isHighSurrogate()) --cut;
    line = line.left(cut) + QStringLiteral("...");
  }
  if (!line.isEmpty()) return "Printing failed: " + line.toStdString();
  if (crashed) return "Printing failed: lp was ended by a signal";
  return "Printing failed: lp exited with status " + std::to_string(exitStatus);
}

std::unique_ptr<TPrintSpool> MakePrintSpool(TFormView& view) {
  return std::make_unique<TQtPrintSpool>(view);
}
