// The title, the notice and the closing screen THE END.
#pragma once

void showTitle();
void showNotice();
[[noreturn]] void showTheEnd();
