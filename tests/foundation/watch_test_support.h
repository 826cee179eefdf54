#pragma once
// Waiting for changes of a folder to reach the watchers of the folder.

#include "foundation/L_FileSystemWatcher.h"
#include "tests/foundation/event_loop_support.h"

#include <QString>

#include <functional>

// Makes a change in AFolder (AChange) and returns once a watcher of its own
// has been told of it and the event loop has delivered what the kernel
// queued with it: by then every watcher of the folder still running has been
// told of the change too. False when the change is not seen within
// HangGuardMs, which only bounds a hang.
inline bool ChangeDelivered(const QString& AFolder, const std::function<void()>& AChange)
{
    bool seen = false;
    TFileSystemWatcher witness;
    witness.SetOnChange([&seen](TFileOperation, const QString&, const QString&) { seen = true; });
    witness.SetNotifyFilters(TNotifyFilters::All());
    witness.SetWatchSubTree(false);
    witness.SetWatchedDir(AFolder);
    witness.SetActived(true);
    AChange();
    const bool ok = PumpUntil([&seen] { return seen; }, HangGuardMs);
    DeliverQueued();
    return ok;
}
