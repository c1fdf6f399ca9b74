// The web front-end's entry for both programs.
#include "platform/frontend_main.h"
#include "platform/web/web_frontend.h"

int frontEndMain(const char* programName, void (*program)()) { return web::runInBrowser(programName, program); }
