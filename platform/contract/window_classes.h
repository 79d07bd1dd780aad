// The window classes by which the starter, the kernel host and the kernel find each other's
// windows: the kernel's WM_QUIT to the starter and WM_QUERYENDSESSION to the host at its exit,
// the starter's WM_QUIT to the host at session end, the host's look for a running kernel. One
// product version in all of them, or those messages reach nobody.
#pragma once

inline constexpr char kQemStarterWindowClass[] = "qemSEMr_wclassVarentek Quillbox 2.8";
inline constexpr char kQemHostWindowClass[] = "qemSEMx_wclassVarentek Quillbox 2.8";
inline constexpr char kQemKernelWindowClass[] = "qemSEMk_wclassVarentek Quillbox 2.8";
// The other generation's component, which the starter also tells at session end.
inline constexpr char kQemOtherGenerationWindowClass[] = "qemSEMs_wclassVarentek Quillbox 2.8";
