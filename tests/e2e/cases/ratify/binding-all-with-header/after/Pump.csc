CSC Pump VERSION 1
  STATUS RATIFIED BY D-1
  PURPOSE "Moves water"
  CAPABILITY start()
  CAPABILITY stop()
  STATE level : Integer INITIAL 0
  EVENT OUT started(speed: Integer)
END
