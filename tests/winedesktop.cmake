# A program of the Windows build that scripts/test.sh runs under Wine beside
# the Windows tests, to hold Wine's desktop for the whole run
# (winedesktop/desktop_holder.cpp says why).
if(WIN32)
  add_executable(wine_desktop_holder ${CMAKE_CURRENT_LIST_DIR}/winedesktop/desktop_holder.cpp)
endif()
