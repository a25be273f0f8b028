// The limits that the program and its companion tools share.
#pragma once

// The longest template accepted, and so the longest word a list holds.
inline constexpr int MAX_TEMPLATE_LENGTH = 20;
