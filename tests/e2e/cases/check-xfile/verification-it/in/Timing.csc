PROFILE Timing VERSION 1
  STATUS RATIFIED BY D-3
  PURPOSE "Timing patterns for pumps"
END
