// The web front-end's entry for both programs. A page has no command line:
// it runs the program plainly (recording in the browser is not offered).
#include "platform/frontend_main.h"
#include "platform/web/web_frontend.h"

int frontEndMain(const Program& program, int, char**) { return web::runInBrowser(program.name, program.run); }
