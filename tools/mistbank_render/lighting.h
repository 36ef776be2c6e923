#pragma once
// The light on the renderer's surfaces, all in linear colour: the sky, which lights every surface from
// above as ambient light, and the sun, a distant light casting hard shadows. How much of the sun reaches
// a point (shadow, and the fog it shines through) is the renderer's to find; this says what a surface
// then shows.

#include "tools/mistbank_render/scene.h"

// The sky's colour in a direction: pale at the horizon, deeper blue towards the zenith.
Vector3 skyColor(const Vector3 &direction);

// A diffuse surface of colour albedo facing normal, lit by sunLight of the sun's light (0 in shadow, the
// share the fog lets through otherwise) and by the sky.
Vector3 shadeSurface(const Vector3 &albedo, const Vector3 &normal, const Sun &sun, double sunLight);
// The same with the sun's direction found once (sunDirection) for every surface of a frame.
Vector3 shadeSurface(const Vector3 &albedo, const Vector3 &normal, const Sun &sun, const Vector3 &toSun,
                     double sunLight);

// The sun's direction as a unit vector.
Vector3 sunDirection(const Sun &sun);
