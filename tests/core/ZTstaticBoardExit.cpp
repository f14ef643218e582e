// A program whose board object has static storage and that reaches a log server only once it
// runs: it says "r" on stdout once the board is made, waits for a byte on stdin (the server is
// up by then), logs once and returns. The board's destructor logs at exit, after the exit
// handlers have destroyed what the first message through made.
#include "ZTLogClientApi.h"
#include "board/core/ZTciLibBase.h"

#include <unistd.h>

namespace
{

cZTVFG board(0xFFFFFFFFu, 0); // no device: its construction and destruction only log

} // namespace

int main()
{
	(void)board;
	char go = 0;
	if (write(1, "r", 1) != 1 || read(0, &go, 1) != 1)
		return 2;
	return ZTLogClientMessagePush(1, 1, "LDB Message", "static board: running") == 0 ? 0 : 3;
}
