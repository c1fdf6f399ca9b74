// The web front-end's entry for both programs. A page has no command line:
// it runs the program recorded, and offers the recording as a download.
#include "platform/frontend_main.h"
#include "platform/web/web_frontend.h"

int frontEndMain(const Program& program, int, char**) { return web::runInBrowser(program); }
