#include "ui/access/set_access_code.h"

#include "ui/access/access_code.h"
#include "ui/window/console_input.h"

#include "records/audit.h"
#include "records/private_files.h"
#include "records/record_store.h"

#include <QSettings>
#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <optional>

namespace ui::set_access_code {

namespace {

void refuse(const QString &why)
{
    std::fprintf(stderr, "%s The access code was not changed.\n", qPrintable(why));
}

// One code from standard input; nullopt once the reason is told.
std::optional<QString> readCode(const char *prompt)
{
    // A character takes at most four bytes in UTF-8.
    const console::ReadResult read = console::readLine(4 * AccessCode::kMaxLength, true, prompt);
    switch (read.status) {
    case console::ReadStatus::Line:
        break;
    case console::ReadStatus::EndOfInput:
        refuse(QStringLiteral("No access code on standard input."));
        return std::nullopt;
    case console::ReadStatus::TooLong:
        refuse(QStringLiteral("The access code is longer than %1 characters.").arg(AccessCode::kMaxLength));
        return std::nullopt;
    case console::ReadStatus::Error:
        refuse(QStringLiteral("Standard input could not be read."));
        return std::nullopt;
    }
    QStringDecoder decode(QStringDecoder::System);
    const QString code = decode(read.line);
    if (decode.hasError()) {
        refuse(QStringLiteral("The access code is not valid text in the system's encoding."));
        return std::nullopt;
    }
    return code;
}

// The change goes into the audit trail of the bench's configuration: who
// (the operator set on this bench) and when, never the code.
void recordChange(const QSettings &settings)
{
    records::StoreConfig config = records::StoreConfig::fromSettings(settings);
    records::RecordStore store(config);
    QString error;
    records::recordConfigurationChange(
        store, settings.value(QLatin1String(records::setting::Operator)).toString(), QString(),
        {{QString::fromLatin1(records::setting::AccessCode), QString(), QString(), true}}, &error);
    if (!error.isEmpty())
        std::fprintf(stderr, "The change could not be recorded in the records: %s\n", qPrintable(error));
}

} // namespace

int fromStandardInput(QSettings &settings)
{
    const bool typing = console::stdinIsTerminal();
    // Only who knows the code may change it. (Once the bench has users with
    // roles, an administrator's password will stand in for the code here.)
    const AccessCode current(settings);
    if (current.hasCode()) {
        const std::optional<QString> old = readCode(typing ? "Current access code: " : nullptr);
        if (!old)
            return kRefused;
        if (!current.isAccessCode(*old)) {
            refuse(QStringLiteral("The current access code is wrong."));
            return kRefused;
        }
        settings.sync(); // sees a rehash of the code it was given
    }
    const std::optional<QString> code = readCode(typing ? "New access code: " : nullptr);
    if (!code)
        return kRefused;
    if (const QString why = AccessCode::refusalReason(*code); !why.isEmpty()) {
        refuse(why);
        return kRefused;
    }
    if (typing) {
        // Unseen typing is checked by typing it again.
        const std::optional<QString> again = readCode("Repeat the new access code: ");
        if (!again)
            return kRefused;
        if (*again != *code) {
            refuse(QStringLiteral("The two entries differ."));
            return kRefused;
        }
    }

    // The settings are the bench's alone (0600 in a 0700 folder); the file
    // is made so before the code goes in.
    records::private_files::secureSettings(settings);
    if (!AccessCode::store(settings, *code)) {
        refuse(QStringLiteral("The access code could not be hashed (out of memory)."));
        return kRefused;
    }
    settings.sync();
    if (settings.status() != QSettings::NoError || !AccessCode(settings).isAccessCode(*code)) {
        refuse(QStringLiteral("The settings could not be written to %1.").arg(settings.fileName()));
        return kRefused;
    }
    recordChange(settings);
    std::printf("The new access code is stored in %s.\n"
                "The program asks for it from its next start on.\n",
                qPrintable(settings.fileName()));
    return kStored;
}

} // namespace ui::set_access_code
