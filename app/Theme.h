#pragma once
// The window's look: the system's, a light one, or a dark one for working
// beside a stage (View > Theme, --theme), remembered. Light and Dark are
// Fusion with a palette of their own; every window and graph follows.
#include <QPalette>
#include <QString>
#include <optional>

namespace zr {

enum class Theme { System, Light, Dark };

const char* ThemeName(Theme theme); // "system", "light", "dark"
std::optional<Theme> ThemeNamed(const QString& name);
// The palette of the Dark look.
QPalette DarkPalette();

// Applies `theme` to the application (the system's look is kept from the
// first call, to go back to).
void ApplyTheme(Theme theme);
Theme CurrentTheme();
Theme RememberedTheme();
void RememberTheme(Theme theme);

} // namespace zr
