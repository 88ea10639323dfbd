#pragma once

// Files whose owner forbids one thing each, and the two readings of what a file permits: qpdf's and ours.
// Every route that writes a file from another is checked against them.

#include "platform/pdf/document/Document.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace vmk::test {

// The owner password of every restricted file made here.
inline const QString kOwnerPassword = QStringLiteral("own");

// One permission bit: how qpdf is told to take it away, what qpdf --json calls it, and our reader's name.
struct RestrictionCase {
    const char* name;
    QString qpdfOption;
    QString capability;
    vmk::pdf::Document::Permission permission;
};
const QList<RestrictionCase>& restrictionCases();

// `plain` encrypted by qpdf (AES-256) with the user password (empty: opens for anyone), kOwnerPassword and
// the qpdf options, as name in dir; empty when qpdf failed.
QString restrictWithQpdf(const QTemporaryDir& dir, const QString& name, const QString& plain,
                         const QStringList& options, const QString& userPassword = QString());

// What qpdf --json says whoever gives `password` may do with the file: its "capabilities" object, with
// "userpasswordmatched" and "ownerpasswordmatched" added. Empty when qpdf cannot read the file.
QJsonObject qpdfCapabilities(const QString& path, const QString& password = QString());

// What our reader grants whoever opened `document`, one word per permission in restrictionCases() order,
// a forbidden one with a "-" before it ("print -copy modify annotate forms").
QString permitsText(const vmk::pdf::Document& document);
// The same as qpdf reads it from capabilities.
QString permitsText(const QJsonObject& capabilities);

} // namespace vmk::test
