// Where the window keeps its stored settings: QSettings' organisation and application names,
// which make the file ORGANIZATION/APPLICATION.conf in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
#pragma once

inline constexpr char SettingsOrganization[] = "Quenmarsh_Programs";
inline constexpr char SettingsApplication[] = "Curvana4";
