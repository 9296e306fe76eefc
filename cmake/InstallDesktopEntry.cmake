# Runs at install time: installs data/velmora.desktop with Exec and TryExec naming the installed
# program by its full path, since a desktop's launcher seldom has ~/.local/bin (or another prefix)
# on its PATH. VELMORA_DESKTOP_ENTRY is set by the install rule.
set(_program "${CMAKE_INSTALL_PREFIX}/bin/velmora")
# Exec takes a quoted argument: inside the quotes \ " ` $ are escaped, and the entry's own string
# escaping doubles each backslash again; % starts a field code.
set(_quoted "${_program}")
string(REPLACE "\\" "\\\\\\\\" _quoted "${_quoted}")
foreach(_special "\"" "`" "$")
    string(REPLACE "${_special}" "\\\\${_special}" _quoted "${_quoted}")
endforeach()
string(REPLACE "%" "%%" _quoted "${_quoted}")

file(READ "${VELMORA_DESKTOP_ENTRY}" _entry)
string(REPLACE "\nExec=velmora " "\nExec=\"${_quoted}\" " _entry "${_entry}")
string(REPLACE "\nTryExec=velmora\n" "\nTryExec=${_program}\n" _entry "${_entry}")
if(NOT _entry MATCHES "\nExec=\"")
    message(FATAL_ERROR "${VELMORA_DESKTOP_ENTRY} has no 'Exec=velmora …' line to point at ${_program}")
endif()
set(_target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/velmora.desktop")
message(STATUS "Installing: ${_target}")
file(WRITE "${_target}" "${_entry}")
