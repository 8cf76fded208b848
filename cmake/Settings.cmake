# Service addresses and texts; each can be overridden at run time (see README).
set(TAVELIN_UPDATE_SERVER "https://tavelin.example" CACHE STRING "Update and viewer web server")
set(TAVELIN_SUPPORT_EMAIL "support@tavelin.example" CACHE STRING "Support mail address")
set(TAVELIN_GEOCODER_URL "https://nominatim.openstreetmap.org" CACHE STRING "Nominatim base URL")
set(TAVELIN_TILES_STANDARD "https://tile.openstreetmap.org/{z}/{x}/{y}.png" CACHE STRING "Standard map tiles")
set(TAVELIN_TILES_SATELLITE "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}" CACHE STRING "Satellite imagery tiles")
set(TAVELIN_TILES_LABELS "https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}" CACHE STRING "Labels overlay for the hybrid map")
set(TAVELIN_ATTRIBUTION_STANDARD "© OpenStreetMap contributors" CACHE STRING "Attribution of the standard tiles")
set(TAVELIN_ATTRIBUTION_SATELLITE "Imagery © Esri, Maxar, Earthstar Geographics" CACHE STRING "Attribution of the imagery tiles")
set(TAVELIN_COPYRIGHT_HOLDER "Vantrel" CACHE STRING "Copyright holder shown in the about window (the maker)")
# A build folder configured before the maker was named keeps the old default
# in its cache; that one (and only that one) gives way to the maker's name.
if(TAVELIN_COPYRIGHT_HOLDER STREQUAL "Tavelin developers")
  set_property(CACHE TAVELIN_COPYRIGHT_HOLDER PROPERTY VALUE "Vantrel")
endif()
set(TAVELIN_BUNDLE_ID "com.tavelin.desktop" CACHE STRING "Bundle identifier written into Info.plist")
