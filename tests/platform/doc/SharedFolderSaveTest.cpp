// Saving in a folder other users can change: nobody else's link is ever written through, whatever is
// swapped in while the copy is made; any name the folder allows can be saved and its original kept; a
// file shared with a group keeps its owner and group when another member saves it.
#include "TestDocument.h"

#include "platform/doc/KeptOriginals.h"
#include "platform/doc/SafeSave.h"
#include "support/OtherUser.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace vmk::platform;
using namespace vmk::test;

namespace {

struct stat lstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A folder everyone may write to, without the sticky bit, inside one others may pass through; and a
// private file of the superuser's beside it that nobody else can touch.
struct SharedFolder {
    QTemporaryDir base;
    QString shared;
    QString victim;
    SharedFolder()
    {
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        QDir(base.path()).mkdir("shared");
        QDir(base.path()).mkdir("private");
        shared = base.filePath("shared");
        ::chmod(QFile::encodeName(shared).constData(), 0777);
        ::chmod(QFile::encodeName(base.filePath("private")).constData(), 0700);
        victim = writeFile(base, "private/victim.pdf", "secret");
        ::chmod(QFile::encodeName(victim).constData(), 0600);
        KeptOriginals::setFolder(base.filePath("Originals"));
    }
    ~SharedFolder() { KeptOriginals::setFolder({}); }
    QString path(const QString& name) const { return QDir(shared).filePath(name); }
    // The names in the shared folder other than the document's: the save's own file while it runs.
    QStringList othersThan(const QString& name) const
    {
        QStringList names = QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(name);
        return names;
    }
};

SafeSaveSteps writing(const QByteArray& bytes)
{
    SafeSaveSteps steps;
    steps.write = [bytes](const QString& temporary) { return writeBytesToFile(temporary, bytes); };
    return steps;
}

} // namespace

TEST(SharedFolderSave, WhatAnotherUserSwapsForTheSavesOwnFileIsNeverWrittenNorPutInPlace)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "acting as a second user needs the superuser";
    enum class Stage { Write, Verify };
    enum class Plant { LinkToVictim, OwnFile };
    struct Case {
        Stage stage;
        Plant plant;
    };
    for (const Case c : {Case{Stage::Write, Plant::LinkToVictim}, Case{Stage::Verify, Plant::LinkToVictim},
                         Case{Stage::Verify, Plant::OwnFile}}) {
        SCOPED_TRACE(int(c.stage) * 10 + int(c.plant));
        SharedFolder f;
        const QString target = writeFile(f.base, "shared/doc.pdf", "v1");
        const QByteArray victim = QFile::encodeName(f.victim);
        // Between the save's steps, the other user takes the name of its file and puts theirs there.
        auto swap = [&] {
            const QStringList names = f.othersThan("doc.pdf");
            ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
            const QByteArray planted = QFile::encodeName(f.path(names.first()));
            const int status = asOtherUser(kOtherUser, kOtherGroup, {}, [&] {
                if (::unlink(planted.constData()) != 0)
                    return 1;
                if (c.plant == Plant::LinkToVictim)
                    return ::symlink(victim.constData(), planted.constData()) == 0 ? 0 : 2;
                FILE* own = std::fopen(planted.constData(), "w");
                return own && std::fputs("theirs", own) >= 0 && std::fclose(own) == 0 ? 0 : 3;
            });
            ASSERT_EQ(status, 0);
        };
        SafeSaveSteps steps = writing("v2");
        steps.write = [&](const QString& temporary) {
            if (c.stage == Stage::Write)
                swap();
            return writeBytesToFile(temporary, "v2");
        };
        steps.verify = [&](const QString&) -> MaybeError {
            if (c.stage == Stage::Verify)
                swap();
            return std::nullopt;
        };
        const MaybeError error = safeSaveFile(target, steps);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->message.isEmpty());
        EXPECT_EQ(readFile(f.victim), "secret");
        EXPECT_EQ(lstatOf(f.victim).st_mode & 07777, 0600u);
        const struct stat st = lstatOf(target);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(readFile(target), "v1");
    }
}

TEST(SharedFolderSave, SavingOntoALinkAnotherUserPlantedIsRefusedAndTheLinkStays)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "acting as a second user needs the superuser";
    SharedFolder f;
    const QByteArray victim = QFile::encodeName(f.victim);
    const QByteArray link = QFile::encodeName(f.path("out.pdf"));
    ASSERT_EQ(asOtherUser(kOtherUser, kOtherGroup, {}, [&] { return ::symlink(victim.constData(), link.constData()); }), 0);

    const MaybeError error = safeSaveFile(f.path("out.pdf"), writing("v2"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, DocumentError::FileWriteNoPermission);
    EXPECT_TRUE(error->message.contains("out.pdf")) << error->message.toStdString();
    EXPECT_EQ(readFile(f.victim), "secret");
    EXPECT_TRUE(QFileInfo(f.path("out.pdf")).isSymLink());
    EXPECT_EQ(f.othersThan("out.pdf"), QStringList());
}

TEST(SharedFolderSave, ANameAsLongAsTheFolderAllowsSavesAndItsOriginalIsKept)
{
    // 255 bytes, the most a name may have: plain letters, and letters of two and three bytes each.
    const QString plain = QString(251, 'a') + ".pdf";
    const QString wide = QString(82, QChar(0x00E9)) + QString(29, QChar(0x4E2D)) + ".pdf";
    for (const QString& name : {plain, wide}) {
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        SharedFolder f;
        const QString path = writeFile(f.base, "shared/" + name, "as opened");
        TestDocument doc;
        ASSERT_FALSE(doc.openFile(path));
        doc.content = "changed";
        doc.updateChangeCount(ChangeType::Done);
        const MaybeError error = doc.save();
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(readFile(path), "changed");
        EXPECT_EQ(f.othersThan(name), QStringList());

        const QStringList kept = doc.keptOriginalPaths();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(kept.first()), "as opened");
        // Its name still shows what it was a copy of.
        const QString keptName = QFileInfo(kept.first()).fileName();
        EXPECT_TRUE(keptName.contains(name.left(40))) << keptName.toStdString();
        EXPECT_TRUE(keptName.endsWith(".pdf")) << keptName.toStdString();
    }
}

TEST(SharedFolderSave, AGroupsFileSavedByAnotherMemberKeepsItsOwnerGroupAndPermissions)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "acting as a second user needs the superuser";
    SharedFolder f;
    // The team's folder, without the set-group bit; the owner makes the file and shares it with the team.
    const QString team = f.path("team");
    QDir().mkdir(team);
    ASSERT_EQ(::chown(QFile::encodeName(team).constData(), 0, kSharedGroup), 0);
    ::chmod(QFile::encodeName(team).constData(), 0770);
    const QString path = QDir(team).filePath("plan.pdf");
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(asOtherUser(kOtherUser, kOtherGroup, {kSharedGroup}, [&] {
                  FILE* file = std::fopen(encoded.constData(), "w");
                  if (!file || std::fputs("v1", file) < 0 || std::fclose(file) != 0)
                      return 1;
                  return ::chown(encoded.constData(), uid_t(-1), kSharedGroup) == 0 && ::chmod(encoded.constData(), 0660) == 0 ? 0 : 2;
              }), 0);

    // Another member saves it; their copies of originals live in a folder they may make.
    KeptOriginals::setFolder(f.path("Originals of the member"));
    const int saved = asOtherUser(kThirdUser, kThirdGroup, {kSharedGroup}, [&] {
        const MaybeError error = safeSaveFile(path, writing("v2"));
        if (error)
            std::fprintf(stderr, "%s\n", qPrintable(error->message));
        return error ? 1 : 0;
    });
    EXPECT_EQ(saved, 0);

    const struct stat st = lstatOf(path);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(readFile(path), "v2");
    // Written in place only once the file as it was is safe.
    const QList<KeptOriginals::Version> kept = KeptOriginals::versionsOf(path);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(kept.first().keptPath), "v1");
    EXPECT_EQ(QDir(team).entryList(QDir::Files | QDir::Hidden), QStringList{"plan.pdf"});
}
