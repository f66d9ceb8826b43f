CSC Unknown VERSION 1
  PURPOSE "Has a line nobody reads"
  CAPABILITY go()
  WHATEVER this is
END
