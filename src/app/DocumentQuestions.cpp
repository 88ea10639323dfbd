/*
 * Answers each document question with a modal Qt message box, file dialog or input dialog, and
 * turns the clicked button, or an empty or cancelled result, into the interface's answer enum or
 * an empty optional. documentQuestions() returns the object last installed with
 * setDocumentQuestions when one is set, otherwise a function-local StandardQuestions built on
 * first use. Passing null restores the standard one. The installed object is not owned or deleted
 * here, so it must outlive its installation.
 */
#include "app/DocumentQuestions.h"

#include "platform/services/PlainText.h"
#include "platform/services/WindowDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vmk::app {

namespace {

// Holds no state: each method builds its dialog on the stack and runs it with exec(), so each call
// blocks until the user answers.
class StandardQuestions : public DocumentQuestions {
public:
    SaveAnswer askToSave(const QString& name, QWidget* parent) override
    {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                        QStringLiteral("Save the changes to “%1”?").arg(name), QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("This document has never been saved. If you don’t save it, it’s gone."));
        platform::makePlain(box); // the name may hold anything
        if (parent)
            platform::belongToWindow(&box);
        QPushButton* save = box.addButton(QStringLiteral("Save…"), QMessageBox::AcceptRole);
        QPushButton* dontSave = box.addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        // Save is the default button, so pressing Return answers Save.
        box.setDefaultButton(save);
        box.exec();
        // Cancel and any other way of closing the box fall through to SaveAnswer::Cancel.
        if (box.clickedButton() == save)
            return SaveAnswer::Save;
        if (box.clickedButton() == dontSave)
            return SaveAnswer::DontSave;
        return SaveAnswer::Cancel;
    }

    std::optional<QString> chooseSavePath(const QString& suggestedPath, QWidget* parent) override
    {
        const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save"), suggestedPath,
                                                          QStringLiteral("PDF documents (*.pdf)"));
        // getSaveFileName returns an empty string when the panel is cancelled, which becomes
        // nullopt.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    DiskChangeAnswer askAboutDiskChange(const QString& name, const QString& copyName, QWidget* parent) override
    {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                        QStringLiteral("“%1” was changed by another application.").arg(name), QMessageBox::NoButton,
                        parent);
        box.setInformativeText(QStringLiteral("Keep your version as “%1” and leave theirs as it is, or reload their "
                                              "version and drop your changes.")
                                   .arg(copyName));
        platform::makePlain(box);
        if (parent)
            platform::belongToWindow(&box);
        QPushButton* keep = box.addButton(QStringLiteral("Keep Mine as a Copy"), QMessageBox::AcceptRole);
        QPushButton* reload = box.addButton(QStringLiteral("Reload Theirs"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        // Keeping our copy is the default, so Return never drops the user's changes.
        box.setDefaultButton(keep);
        box.exec();
        if (box.clickedButton() == keep)
            return DiskChangeAnswer::KeepOursAsCopy;
        if (box.clickedButton() == reload)
            return DiskChangeAnswer::ReloadTheirs;
        return DiskChangeAnswer::Cancel;
    }

    std::optional<QString> chooseNewName(const QString& currentName, QWidget* parent) override
    {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("Rename"), QStringLiteral("Name:"),
                                                   QLineEdit::Normal, currentName, &ok);
        // A cancelled dialog and a name that is blank or only spaces both give nullopt. Otherwise
        // the trimmed name is returned, so "  Report " becomes "Report".
        if (!ok || name.trimmed().isEmpty())
            return std::nullopt;
        return name.trimmed();
    }

    std::optional<QString> chooseFolder(const QString& startFolder, QWidget* parent) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Move To"), startFolder);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    std::optional<int> chooseKeptOriginal(const QStringList& labels, QWidget* parent) override
    {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Revert To Original"),
                                                     QStringLiteral("The file as it was when you opened it:"), labels,
                                                     0, false, &ok);
        // The list is not editable and starts on index 0. indexOf gives the first match, so with
        // labels {"A", "A"} choosing either gives 0.
        if (!ok || !labels.contains(chosen))
            return std::nullopt;
        return int(labels.indexOf(chosen));
    }

    void tellOtherNamesKeepOldContent(const QString& name, const QStringList& otherPaths, int otherCount,
                                      QWidget* parent) override
    {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                        QStringLiteral("Other names of “%1” still hold what you took out.").arg(name),
                        QMessageBox::Ok, parent);
        QStringList lines;
        for (const QString& path : otherPaths)
            lines << QStringLiteral("“%1”").arg(path);
        // Counts the other names that are not in otherPaths. For example, otherCount 3 with two
        // paths gives 1 and the line "one more name elsewhere on this disk". A count of 0 or less
        // adds no line.
        const int unnamed = otherCount - int(otherPaths.size());
        if (unnamed > 0)
            lines << (unnamed == 1 ? QStringLiteral("one more name elsewhere on this disk")
                                   : QStringLiteral("%1 more names elsewhere on this disk").arg(unnamed));
        box.setInformativeText(QStringLiteral("This file has other names (hard links), and they still open it as it "
                                              "was before this save, with what you redacted or protected: %1. "
                                              "Delete them, or open and save each of them the same way.")
                                   .arg(lines.join(QStringLiteral(", "))));
        platform::makePlain(box);
        if (parent)
            platform::belongToWindow(&box);
        box.exec();
    }
};

// Not owned; stays null until setDocumentQuestions installs an object.
DocumentQuestions* g_questions = nullptr;

} // namespace

DocumentQuestions& documentQuestions()
{
    static StandardQuestions standard;
    // Checked on every call, so a replacement installed or removed later takes effect on the next
    // question.
    return g_questions ? *g_questions : standard;
}

void setDocumentQuestions(DocumentQuestions* questions)
{
    g_questions = questions;
}

} // namespace vmk::app
