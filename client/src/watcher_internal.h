// What a connection's end asks of the event watchers it sits in.
#pragma once

struct QORConnection;

namespace qorclient {

// Ends every slot that a watcher keeps of `connection`, which is about to
// be given back: the slot keeps its id, is never filled again, and the next
// wait drops it as it drops a finished connection, without reading it.
void leaveWatchers(QORConnection* connection);

}  // namespace qorclient
