#pragma once
// The projection block of the Direct3D 9 display parameters: 23 values near
// the start of the record whose other defaults InitDx9DisplayParam sets.
inline constexpr int kQVDx9ProjectionValueQ = 23;

// The projection the single-projector and 3D-model calibrations render with:
// unit scale factors (values 3 and 10), an orthographic window from -0.5 to
// 0.5 on both axes (13/15 and 14/16) and a depth range from -0.01 to 0.01
// (18 and 19); every other value 0. Returns 1.
int QVSetCalibProjectionDefaults(float (&projection)[kQVDx9ProjectionValueQ]);
