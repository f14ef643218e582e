// CircularAcquisition: acquisition into a circular set of buffers (Python clsCircularAcquisition).
#pragma once

#include "module/BufAqModule/BufferInfo.h"
#include "module/BufAqModule/BufferedAcquisition.h"

#include <optional>

class CircularAcquisition : public BufferedAcquisition
{
public:
	CircularAcquisition() = default;
	explicit CircularAcquisition(ErrorMode Err) : _Err(Err) {}

	void AqSetup(tCIU32 Options);
	void AqCleanup();
	// A wait (the Wait bit) ends when the board shows the command done or the camera file's
	// acquisition time-out has passed; Ctrl-C ends it with KeyboardInterrupt.
	void AqControl(AcqCommands cmd, AcqControlOptions Options);
	// The next frame: in order of arrival with ErStop, the newest with ErIgnore, which never
	// hands out the same frame twice. The interpreter runs meanwhile, and Ctrl-C ends the wait
	// with KeyboardInterrupt, no frame taken.
	BufferInfo WaitForFrame(int TimeOut);

protected:
	// The three checks every acquisition operation starts with.
	void requireAcquisition(bool setUp) const;
	// No virtual members: the binding library reaches base members through the same address.
	ErrorMode _Err = ErrorMode::ErStop;
	bool _sequence = false; // Start takes one frame per buffer instead of running on

private:
	// The last frame handed out in ErIgnore mode since Start.
	std::optional<tCIU32> _lastFrame;
};
