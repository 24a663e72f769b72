// Test helper: runs a scope as a user of another locale would run the
// program: the C library's locale (every category, as Qt's application
// object sets it from the environment) and, in suites that use Qt, Qt's
// default locale. The previous ones are put back at the end.
//
//     ScopedUserLocale german(kDecimalCommaLocale);
//     if (!german.IsActive())
//         GTEST_SKIP() << german.MissingText();
#pragma once

#include <clocale>
#include <string>

#ifdef QT_CORE_LIB
#include <QLocale>
#include <QString>
#endif

// A locale with a decimal comma and German day and month names;
// scripts/setup generates it.
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";

class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const char* name) : m_Name(name)
    {
        if (const char* previous = std::setlocale(LC_ALL, nullptr))
            m_Previous = previous;
        m_Active = std::setlocale(LC_ALL, name) != nullptr;
#ifdef QT_CORE_LIB
        if (m_Active)
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
#endif
    }
    ~ScopedUserLocale()
    {
        if (!m_Previous.empty())
            std::setlocale(LC_ALL, m_Previous.c_str());
#ifdef QT_CORE_LIB
        QLocale::setDefault(m_PreviousQt);
#endif
    }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

    // False when the machine does not have the locale: nothing was changed.
    bool IsActive() const { return m_Active; }
    std::string MissingText() const
    {
        return "the locale " + m_Name + " is not installed (scripts/setup generates it)";
    }

private:
    std::string m_Name;
    std::string m_Previous;
    bool m_Active = false;
#ifdef QT_CORE_LIB
    QLocale m_PreviousQt;
#endif
};
