// The control classes of pages. The page's loader makes controls by type code through
// the classes registered with its factory; `RegisterControlClasses` registers every class
// of this folder. The program calls it once at start-up and tests before they open pages
// (the registration is explicit so that no class is lost when the linker drops a file
// that nothing names).
#pragma once

void RegisterControlClasses();
