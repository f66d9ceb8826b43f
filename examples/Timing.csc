-- The profile that Irrigation imports.
PROFILE Timing VERSION 1
  STATUS RATIFIED BY D-2
  PURPOSE "time words shared by the garden components"
END
