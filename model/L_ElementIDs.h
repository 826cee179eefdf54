#pragma once
// The process-wide element-ID registry: the highest ID registered and every ID
// registered since start-up or the last reset. IDs are never taken out when
// an element is freed, so the ID of a deleted element is not given out again
// until the next project.
//
// The registry is reached from the user-interface thread and from the
// contour calculation thread (which clones elements), so every routine here
// takes the registry's lock.

#include <cstdint>

// The next free ID above the highest registered one, registered before it is
// returned. When the highest ID is already INT32_MAX (a file may store it),
// the lowest positive ID not yet registered is taken instead; ERangeError
// is raised only when every positive ID is in use.
int NextElementID();

// Registers an ID given from outside (read from a file, or kept by a copy):
// added once, and the highest ID raised to it when it is larger.
void RegisterElementID(int AID);

// Empties the registry; the next new element gets ID 1.
void ResetElementIDs();

int HighestElementID();
bool ElementIDRegistered(int AID);
int RegisteredElementIDCount();

// AID itself when it is not 0 and not registered yet (it is then registered, raising
// the highest ID), otherwise NextElementID. One step under the lock.
int ClaimElementID(int AID);
