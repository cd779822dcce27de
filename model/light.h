// The light that a model is shown in, as --light names it.
#pragma once

// Head: white light from the observer's eye along the view, a fainter fill
// from above, both sides of a surface lit, so that every face the viewer
// sees shows its shape, wherever the model stands. White: the scene's light
// in white, standing at (-3, -3, 0) in the world, which shows the model's
// colours as its file has them. Scene: the cubes' gold light.
enum class Light { Scene, White, Head };
