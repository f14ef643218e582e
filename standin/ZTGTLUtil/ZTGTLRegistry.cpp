// The library's own tables of boards, devices and nodes.
#include "ZTGTLRegistry.h"

#include "ZTGTLTreeSource.h"

namespace ztgtl
{

std::mutex &libraryLock()
{
	static std::mutex lock;
	return lock;
}

cRegistry &cRegistry::get()
{
	static cRegistry registry;
	return registry;
}

ZTGTLUtilStatus cRegistry::openDevice(uint32_t board, ZTGTLUtilBd handle, bool coaXPress,
                                      const tCameraSource *camera, uint64_t &device,
                                      std::string &why)
{
	tBoard &b = mBoards[board];
	if (b.devices == 0) {
		std::string text;
		const bool fromCamera = camera && !treeFileNamed();
		// The camera was not read because the board's other devices held its tree, and they
		// closed meanwhile: that tree is still the camera's.
		const bool kept = fromCamera && !camera->read && camera->why.empty() && b.tree &&
		                  b.tree->port.open();
		if (kept)
			return addDevice(board, handle, b, device, why);
		if (fromCamera && !camera->read) {
			why = camera->why.empty() ? "the camera's XML was not read" : camera->why;
			return ZTGTL_ERR_NO_TREE;
		}
		if (fromCamera)
			text = camera->text;
		else if (!readTreeSource(coaXPress, text, why))
			return ZTGTL_ERR_NO_TREE;
		const bool same =
		    b.tree && b.tree->source == text && b.tree->port.open() == fromCamera;
		if (!same) {
			std::unique_ptr<tTree> tree = parseTree(text, why, fromCamera);
			if (!tree)
				return ZTGTL_ERR_NO_TREE;
			b.tree = std::move(tree);
		}
		// The tree's port says the camera is behind it, and its control packet size.
		if (fromCamera)
			b.tree->port = camera->port;
	}
	return addDevice(board, handle, b, device, why);
}

ZTGTLUtilStatus cRegistry::addDevice(uint32_t board, ZTGTLUtilBd handle, tBoard &b,
                                     uint64_t &device, std::string &why)
{
	device = newHandle();
	tPort port;
	if (b.tree->port.open())
		port = tPort{handle, b.tree->port.chunk};
	mDevices.emplace(device, tDevice{board, b.tree, {}, port});
	++b.devices;
	// The nodes refused for faults of their own, for the trace of the open.
	const size_t more = b.tree->faults > 1 ? b.tree->faults - 1 : 0;
	why = b.tree->firstFault;
	if (more)
		why += " (and " + std::to_string(more) + " more)";
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus cRegistry::closeDevice(uint64_t device)
{
	auto it = mDevices.find(device);
	if (it == mDevices.end())
		return ZTGTL_ERR_HANDLE;
	for (auto &[index, handle] : it->second.nodes)
		mNodes.erase(handle);
	--mBoards[it->second.board].devices;
	mDevices.erase(it);
	return ZTGTL_SUCCESS;
}

bool cRegistry::boardInUse(uint32_t board) const
{
	auto it = mBoards.find(board);
	return it != mBoards.end() && it->second.devices > 0;
}

tTree *cRegistry::deviceTree(uint64_t device)
{
	auto it = mDevices.find(device);
	return it == mDevices.end() ? nullptr : it->second.tree.get();
}

ZTGTLUtilStatus cRegistry::openNode(uint64_t device, std::string_view name, uint64_t &node)
{
	auto it = mDevices.find(device);
	if (it == mDevices.end())
		return ZTGTL_ERR_HANDLE;
	tTree &tree = *it->second.tree;
	const tNode *found = tree.find(name);
	if (!found)
		return ZTGTL_ERR_NOT_FOUND;
	const size_t index = tree.indexOf(*found);
	auto [at, added] = it->second.nodes.emplace(index, 0);
	if (added) {
		at->second = newHandle();
		mNodes.emplace(at->second, tNodeHandle{device, index});
	}
	node = at->second;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus cRegistry::closeNode(uint64_t node)
{
	auto it = mNodes.find(node);
	if (it == mNodes.end())
		return ZTGTL_ERR_HANDLE;
	mDevices.at(it->second.device).nodes.erase(it->second.node);
	mNodes.erase(it);
	return ZTGTL_SUCCESS;
}

bool cRegistry::findNode(uint64_t node, tTree *&tree, tNode *&found)
{
	auto it = mNodes.find(node);
	if (it == mNodes.end())
		return false;
	const tDevice &d = mDevices.at(it->second.device);
	tree = d.tree.get();
	// Every access of the tree runs under the library lock, through the node it names.
	if (tree->port.open())
		tree->port = d.port;
	found = &tree->nodes[it->second.node];
	return true;
}

void cRegistry::forgetIdleBoards()
{
	std::erase_if(mBoards, [](const auto &b) { return b.second.devices == 0; });
}

} // namespace ztgtl
