// What the runner needs of the physics layer: a room's world made, copied and destroyed with the
// room, an instance's body made and torn down with the instance, and the world's step in place
// of the per-instance motion. The program's wiring fills these (the physics layer's) once at
// start-up; with an entry left null a room has no world and instances have no bodies.
#pragma once

class CInstance;
class CRoom;

struct RunnerPhysicsHooks {
    // Gives `room` a world: the settings and gravity of source's world when it has one, else
    // the source's physics settings (scale, speed, gravity) when they ask for one.
    void (*createWorld)(CRoom* room, const CRoom* source);
    // Destroys and deletes the room's world; every body in it leaves its instance first.
    void (*destroyWorld)(CRoom* room);
    // Makes the instance's body in the room's world when its object uses physics.
    void (*createBody)(CInstance* instance, CRoom* room);
    // Tears down the instance's body (its joints first) and clears the pointer.
    void (*destroyBody)(CInstance* instance);
    // Steps the room's world; answers whether it stepped in place of the instance motion.
    bool (*step)(CRoom* room, bool anyPath);
};
extern RunnerPhysicsHooks g_PhysicsHooks;

inline void RunnerPhysics_CreateBody(CInstance* instance, CRoom* room) {
    if (g_PhysicsHooks.createBody != nullptr) g_PhysicsHooks.createBody(instance, room);
}
// Destroys an existing body and makes it again when the object uses physics.
void RunnerPhysics_RecreateBody(CInstance* instance, CRoom* room);
