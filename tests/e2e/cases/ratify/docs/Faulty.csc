CSC Faulty VERSION 1
  PURPOSE "Has mistakes"
  CAPABILITY go()
  CAPABILITY go()
  STATE x : Integer INITIAL true
END
