/*
 * Switches the application between the system look, a light Fusion look and a dark Fusion palette,
 * and keeps the choice in the settings under view.theme. The system's style name and palette are
 * captured on the first ApplyTheme call. That call must therefore come before any other code
 * changes the style or palette, or choosing System later would bring back the changed look.
 * ThemeName and ThemeNamed convert to and from the lower-case names that are stored.
 */
#include "app/Theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "platform/Settings.h"

namespace zr {

namespace {

constexpr const char* kThemeKey = "view.theme";
// Only ApplyTheme changes this; until then it reads System.
Theme g_current = Theme::System;

struct SystemLook {
    QString style;
    QPalette palette;
};

const SystemLook& TheSystemLook()
{
    // As a function-local static, the look is captured once, at the first call, from whatever
    // style and palette are set at that moment.
    static const SystemLook look{QApplication::style() ? QApplication::style()->name() : QString(), QApplication::palette()};
    return look;
}

} // namespace

const char* ThemeName(Theme theme)
{
    switch (theme) {
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
    // Any unlisted value is named "system".
    default: return "system";
    }
}

std::optional<Theme> ThemeNamed(const QString& name)
{
    // The match ignores case, so "Dark" finds Theme::Dark; an unknown name gives nullopt, which
    // RememberedTheme turns into System.
    for (Theme t : {Theme::System, Theme::Light, Theme::Dark})
        if (name.compare(ThemeName(t), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

QPalette DarkPalette()
{
    QPalette p;
    const QColor window(37, 38, 41), base(28, 29, 32), text(232, 232, 232), disabled(150, 150, 150);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(44, 46, 50));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(52, 54, 58));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(52, 54, 58));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Highlight, QColor(38, 110, 190));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    p.setColor(QPalette::BrightText, QColor(255, 110, 110));
    p.setColor(QPalette::Light, QColor(80, 82, 88));
    p.setColor(QPalette::Midlight, QColor(64, 66, 72));
    p.setColor(QPalette::Mid, QColor(48, 50, 54));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // Disabled and read-only text stays readable, never the background's colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    // Disabled fields take the window colour instead of the darker base.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

void ApplyTheme(Theme theme)
{
    const SystemLook& system = TheSystemLook();
    g_current = theme;
    if (theme == Theme::System) {
        // The style name is empty when no style existed at capture; then only the palette is
        // restored.
        if (!system.style.isEmpty())
            QApplication::setStyle(QStyleFactory::create(system.style));
        QApplication::setPalette(system.palette);
        return;
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // Light uses the standard palette of the Fusion style set just above.
    QApplication::setPalette(theme == Theme::Dark ? DarkPalette() : QApplication::style()->standardPalette());
}

Theme CurrentTheme()
{
    return g_current;
}

Theme RememberedTheme()
{
    // A missing or unknown setting gives System.
    return ThemeNamed(QString::fromStdString(ReadSetting(kThemeKey))).value_or(Theme::System);
}

void RememberTheme(Theme theme)
{
    WriteSetting(kThemeKey, ThemeName(theme));
}

} // namespace zr
