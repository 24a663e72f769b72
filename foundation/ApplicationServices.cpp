/*
 * Takes general notifications on the main thread and disposes of them unread.
 */
#include "foundation/ApplicationServices.h"

void ApplicationServices::OnGeneralNotify(ThreadMessage* message)
{
    HandleThreadMessage(message, [](ThreadMessage&) {});
}
