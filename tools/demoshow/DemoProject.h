// The demo show's document: six slides that pan, zoom, turn, tilt and fade the demo pictures
// and gradient boxes, joined by transitions.
#pragma once

#include <string>

namespace dax::demoshow {

constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 720;
constexpr int kPictureSlides = 6;  // the slides showing the pictures and boxes
constexpr int kParadeSlides = 7;   // short slides after them, one more transition each
constexpr int kSlideCount = kPictureSlides + kParadeSlides;
constexpr int kParadeLength = 2500;      // ms from one parade slide's start to the next one's
constexpr int kSlideLength = 5000;       // ms from one slide's start to the next one's
constexpr int kTransitionLength = 1000;  // ms each transition overlaps the slides it joins

constexpr char kLandscapeName[] = "landscape.jpg";
constexpr char kEmblemName[] = "emblem.png";
constexpr char kWheelName[] = "wheel.png";
// The navigation bar's skin and its textures.
constexpr char kNavSkinName[] = "navbar.ini";
constexpr char kNavFrameName[] = "navframe.png";
constexpr char kNavButtonsName[] = "navbuttons.png";
constexpr char kNavPlayName[] = "navplay.png";
constexpr int kNavHeight = 56;  // the frame's height in pixels
constexpr int kNavIconSide = 32;

// "Project.dax" as text, CR LF line ends.
std::string DemoProject();
// The navigation bar's skin document.
std::string DemoNavSkin();

}  // namespace dax::demoshow
