// The "Particle.." family of built-ins: particle types, systems, particles, emitters and effects.
#pragma once

void InitParticleFunctions();
